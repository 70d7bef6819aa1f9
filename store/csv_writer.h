#pragma once
// The project's one CSV writer: comma-separated, a field quoted only when it holds a
// comma, a double quote, CR or LF (quotes doubled), CR LF after every line, the
// headings first. Report files are GB 18030 without a byte-order mark; the merged
// stock file is UTF-8 with one.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "store/report_row.h"

class QIODevice;
class QSaveFile;
class QStringEncoder;

namespace tabrix::store {

class BackgroundFileSync;

enum class CsvEncoding { Gb18030, Utf8WithBom };

// A failed export; the text says what went wrong and is shown to the user.
class CsvWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One field as it appears in the file (still UTF-8).
std::string csv_field(std::string_view text);
// The whole file as UTF-8 text: headings, then each row's text under each heading
// (empty when the row lacks it).
std::string csv_text(const std::vector<std::string>& headings, const std::vector<ReportRow>& rows);
std::string csv_text_of_lines(const std::vector<std::string>& headings, const std::vector<std::vector<std::string>>& lines);
// The encoded bytes of csv_text.
std::string encode_csv(std::string_view utf8_text, CsvEncoding encoding);

// Writes the file as a whole: a temporary file renamed into place at the end, so a
// failed export leaves no partial file and an existing file stays as it was.
// Throws CsvWriteError.
void write_csv_file(const std::filesystem::path& path, const std::vector<std::string>& headings,
                    const std::vector<ReportRow>& rows, CsvEncoding encoding = CsvEncoding::Gb18030);
void write_csv_lines_file(const std::filesystem::path& path, const std::vector<std::string>& headings,
                         const std::vector<std::vector<std::string>>& lines, CsvEncoding encoding = CsvEncoding::Gb18030);
// Writes one file line by line without holding it: into a temporary file beside the target,
// renamed into place by commit(); a writer dropped without commit() leaves no file behind and
// an existing file as it was. Lines are encoded and written in blocks. Throws CsvWriteError.
class CsvFileWriter {
 public:
  CsvFileWriter(const std::filesystem::path& path, const std::vector<std::string>& headings,
                CsvEncoding encoding = CsvEncoding::Gb18030);
  ~CsvFileWriter();
  CsvFileWriter(const CsvFileWriter&) = delete;
  CsvFileWriter& operator=(const CsvFileWriter&) = delete;

  void write_line(std::span<const std::string> fields);
  void write_line(std::span<const std::string_view> fields);
  void commit();

 private:
  void flush();
  void start_writeback();

  std::filesystem::path path_;
  CsvEncoding encoding_;
  std::unique_ptr<QSaveFile> file_;
  std::unique_ptr<QStringEncoder> encoder_;  // GB 18030 only; UTF-8 text is written as it is
  std::string pending_;
  std::uint64_t handed_to_disk_ = 0;  // bytes of the file whose writing to disk has been started
  std::uint64_t synced_ = 0;          // bytes of the file a background sync was asked for
  std::unique_ptr<BackgroundFileSync> background_sync_;  // big files only
  bool committed_ = false;
};

// Writes to an open device (tests, in-memory exports). Throws CsvWriteError.
void write_csv(QIODevice& device, const std::vector<std::string>& headings, const std::vector<ReportRow>& rows,
               CsvEncoding encoding = CsvEncoding::Gb18030);

}  // namespace tabrix::store
