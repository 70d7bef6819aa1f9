#include "store/csv_writer.h"

#include <cstdint>
#ifdef __linux__
#include <fcntl.h>
#endif

#include <QIODevice>
#include <QSaveFile>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include "common/short_copy.h"
#include "common/utf8.h"
#include "store/background_file_sync.h"
#if TABRIX_HAS_SSE2
#include <emmintrin.h>
#endif

namespace tabrix::store {
namespace {

bool needs_quotes(std::string_view text) {
  for (const char c : text) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

void append_csv_field(std::string& out, std::string_view text) {
  if (!needs_quotes(text)) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// Whether a line of fields joined by `separators` commas needs any field quoted: it holds a
// quote, CR or LF, or more commas than its separators.
bool line_needs_quotes(std::string_view line, std::size_t separators) {
  std::size_t commas = 0;
  std::size_t pos = 0;
#if TABRIX_HAS_SSE2
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  // Commas are counted per byte lane (each match subtracts -1) and summed every 255 blocks,
  // before a lane can wrap.
  __m128i lane_commas = _mm_setzero_si128();
  int blocks = 0;
  const auto sum_lanes = [&] {
    const __m128i sums = _mm_sad_epu8(lane_commas, _mm_setzero_si128());
    commas += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) + static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
    lane_commas = _mm_setzero_si128();
    blocks = 0;
  };
  for (; line.size() - pos >= 16; pos += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + pos));
    const __m128i special =
        _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)));
    if (_mm_movemask_epi8(special) != 0) return true;
    lane_commas = _mm_sub_epi8(lane_commas, _mm_cmpeq_epi8(block, comma));
    if (++blocks == 255) sum_lanes();
  }
  sum_lanes();
#endif
  for (; pos < line.size(); ++pos) {
    const char c = line[pos];
    if (c == '"' || c == '\r' || c == '\n') return true;
    commas += c == ',';
  }
  return commas != separators;
}

// Most lines need no quotes: their fields are copied as they are, and the line is checked once
// instead of field by field.
template <typename Text>
void append_fields_line(std::string& out, std::span<const Text> fields) {
  const std::size_t start = out.size();
  const std::size_t separators = fields.empty() ? 0 : fields.size() - 1;
  std::size_t size = separators;
  for (const auto& field : fields) size += field.size();
  out.resize(start + size + 2);
  char* at = out.data() + start;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) *at++ = ',';
    copy_short(at, fields[i].data(), fields[i].size());
    at += fields[i].size();
  }
  at[0] = '\r';
  at[1] = '\n';
  if (!line_needs_quotes(std::string_view(out.data() + start, size), separators)) return;
  out.resize(start);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    append_csv_field(out, fields[i]);
  }
  out += "\r\n";
}

void append_line(std::string& out, std::span<const std::string> fields) { append_fields_line(out, fields); }
void append_line(std::string& out, std::span<const std::string_view> fields) { append_fields_line(out, fields); }

constexpr std::size_t kBlockBytes = 1 << 20;
constexpr std::uint64_t kWritebackBytes = 8 << 20;
constexpr std::uint64_t kBackgroundSyncBytes = 16 << 20;

std::string cannot_write(const std::filesystem::path& path, const QSaveFile& file) {
  return "无法写入文件 " + path.string() + "：" + file.errorString().toStdString();
}

void write_all(QIODevice& device, const std::string& bytes) {
  if (device.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
    throw CsvWriteError("写入失败：" + device.errorString().toStdString());
  }
}

}  // namespace

std::string csv_field(std::string_view text) {
  std::string field;
  append_csv_field(field, text);
  return field;
}

std::string csv_text_of_lines(const std::vector<std::string>& headings, const std::vector<std::vector<std::string>>& lines) {
  std::string out;
  append_line(out, headings);
  for (const auto& line : lines) append_line(out, line);
  return out;
}

std::string csv_text(const std::vector<std::string>& headings, const std::vector<ReportRow>& rows) {
  std::string out;
  append_line(out, headings);
  std::vector<std::string> fields(headings.size());
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < headings.size(); ++i) fields[i] = row.get(headings[i]);
    append_line(out, fields);
  }
  return out;
}

std::string encode_csv(std::string_view utf8_text, CsvEncoding encoding) {
  const QString text = QString::fromUtf8(utf8_text.data(), static_cast<qsizetype>(utf8_text.size()));
  // ICU's GB 18030 through Qt: glibc's iconv writes other bytes outside the BMP.
  QStringEncoder encoder = encoding == CsvEncoding::Gb18030
                               ? QStringEncoder("GB18030")
                               : QStringEncoder(QStringEncoder::Utf8, QStringEncoder::Flag::WriteBom);
  if (!encoder.isValid()) throw CsvWriteError("无法使用 GB18030 编码");
  const QByteArray bytes = encoder.encode(text);
  if (encoder.hasError()) throw CsvWriteError("文本无法编码");
  return bytes.toStdString();
}

void write_csv(QIODevice& device, const std::vector<std::string>& headings, const std::vector<ReportRow>& rows,
               CsvEncoding encoding) {
  write_all(device, encode_csv(csv_text(headings, rows), encoding));
}

namespace {

void write_bytes_atomically(const std::filesystem::path& path, const std::string& bytes) {
  QSaveFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::WriteOnly)) throw CsvWriteError(cannot_write(path, file));
  write_all(file, bytes);
  if (!file.commit()) throw CsvWriteError(cannot_write(path, file));
}

}  // namespace

void write_csv_file(const std::filesystem::path& path, const std::vector<std::string>& headings,
                    const std::vector<ReportRow>& rows, CsvEncoding encoding) {
  write_bytes_atomically(path, encode_csv(csv_text(headings, rows), encoding));
}

void write_csv_lines_file(const std::filesystem::path& path, const std::vector<std::string>& headings,
                         const std::vector<std::vector<std::string>>& lines, CsvEncoding encoding) {
  write_bytes_atomically(path, encode_csv(csv_text_of_lines(headings, lines), encoding));
}

CsvFileWriter::CsvFileWriter(const std::filesystem::path& path, const std::vector<std::string>& headings,
                             CsvEncoding encoding)
    : path_(path), encoding_(encoding), file_(std::make_unique<QSaveFile>(QString::fromStdString(path.string()))) {
  if (!file_->open(QIODevice::WriteOnly)) throw CsvWriteError(cannot_write(path_, *file_));
  if (encoding_ == CsvEncoding::Gb18030) {
    // ICU's GB 18030 through Qt: glibc's iconv writes other bytes outside the BMP.
    encoder_ = std::make_unique<QStringEncoder>("GB18030");
    if (!encoder_->isValid()) throw CsvWriteError("无法使用 GB18030 编码");
  } else {
    pending_ = "\xEF\xBB\xBF";
  }
  append_line(pending_, headings);
}

CsvFileWriter::~CsvFileWriter() {
  background_sync_.reset();  // before the file closes
  if (!committed_) file_->cancelWriting();  // the temporary file goes, the target stays as it was
}

void CsvFileWriter::write_line(std::span<const std::string> fields) {
  append_line(pending_, fields);
  if (pending_.size() >= kBlockBytes) flush();
}

void CsvFileWriter::write_line(std::span<const std::string_view> fields) {
  append_line(pending_, fields);
  if (pending_.size() >= kBlockBytes) flush();
}

void CsvFileWriter::flush() {
  if (pending_.empty()) return;
  if (encoder_) {
    const QByteArray bytes = encoder_->encode(QString::fromUtf8(pending_.data(), static_cast<qsizetype>(pending_.size())));
    if (encoder_->hasError()) throw CsvWriteError("文本无法编码");
    write_all(*file_, bytes.toStdString());
  } else if (is_valid_utf8(pending_)) {  // the usual case; Qt's decoder mends any other text
    write_all(*file_, pending_);
  } else {
    // Faults become U+FFFD; the file's byte-order mark stays (QString::fromUtf8 would drop it).
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(QByteArrayView(pending_.data(), static_cast<qsizetype>(pending_.size())));
    write_all(*file_, text.toUtf8().toStdString());
  }
  pending_.clear();
  start_writeback();
}

// A big file is handed to the disk while it is written, and synced now and then on another
// thread, so the sync at commit waits only for its last blocks. Asking is all: commit still syncs
// the whole file, so a refusal here changes nothing.
void CsvFileWriter::start_writeback() {
#ifdef __linux__
  const auto written = static_cast<std::uint64_t>(file_->pos());
  if (written - handed_to_disk_ < kWritebackBytes) return;
  if (!file_->flush()) return;
  const int fd = file_->handle();
  if (fd < 0) return;
  (void)sync_file_range(fd, static_cast<off_t>(handed_to_disk_), static_cast<off_t>(written - handed_to_disk_),
                        SYNC_FILE_RANGE_WRITE);
  handed_to_disk_ = written;
  if (written - synced_ >= kBackgroundSyncBytes) {
    if (!background_sync_) background_sync_ = std::make_unique<BackgroundFileSync>(fd);
    background_sync_->request();
    synced_ = written;
  }
#endif
}

void CsvFileWriter::commit() {
  flush();
  background_sync_.reset();  // waits for a sync under way
  if (!file_->commit()) throw CsvWriteError(cannot_write(path_, *file_));
  committed_ = true;
}

}  // namespace tabrix::store
