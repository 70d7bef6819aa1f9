/*
 * Turns tables of text into an Excel workbook in two passes. write_tables has write_workbook
 * produce a first temporary file through libxlsxwriter, with xlsx_cell deciding for each text
 * whether it becomes a number, a percentage or stays text, and collecting the value of each number
 * cell. write_exact_numbers then copies that file into a second temporary one, running each sheet
 * through its own SheetNumberRewriter, and the copy is renamed onto the target. The lists of
 * number cells must stay in sheet order, because list N is matched to sheet N by its file name.
 */
#include "store/xlsx_writer.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <map>
#include <string>

#include <xlsxwriter.h>

#include "store/xlsx_sheet_numbers.h"
#include "store/zip_archive.h"

namespace tabrix::store {

namespace {

constexpr int kMaxSignificantDigits = 15;  // what a double holds exactly
constexpr double kMaxColumnWidth = 60;
constexpr std::size_t kMaxSheetNameCharacters = 31;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Terminal-like width: a character outside ASCII counts two (CJK headings and names).
double text_width(std::string_view text) {
  double width = 0;
  for (const unsigned char c : text) {
    if (c < 0x80) {
      width += 1;
    } else if ((c & 0xC0) != 0x80) {
      // Counts the lead byte of a UTF-8 character and skips its continuation bytes: "编号A" has 7
      // bytes and width 2 + 2 + 1 = 5.
      width += 2;
    }
  }
  return width;
}

// "[]:*?/\" are not allowed in a sheet name, nor an apostrophe at either end, and it holds at
// most 31 characters.
std::string checked_sheet_name(const std::string& name, std::size_t max_characters = kMaxSheetNameCharacters) {
  std::string out;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < name.size() && characters < max_characters;) {
    const auto c = static_cast<unsigned char>(name[i]);
    // The lead byte tells how long the UTF-8 character is, so the cut at max_characters falls
    // between characters and not inside one.
    const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    std::string piece = name.substr(i, length);
    if (piece.size() == 1 && std::string_view("[]:*?/\\").find(piece[0]) != std::string_view::npos) piece = "_";
    out += piece;
    i += length;
    ++characters;
  }
  if (out.empty()) return "报表";
  if (out.front() == '\'') out.front() = '_';
  // Done after the cut, since shortening can leave an apostrophe at the end that stood in the
  // middle of the full name.
  if (out.back() == '\'') out.back() = '_';
  return out;
}

bool same_sheet_name(std::string_view a, std::string_view b) {
  // Folds ASCII letters alone; other characters have to match byte for byte.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) == lower(y); });
}

// A table as the caller holds it: the one-sheet writer copies no rows.
struct TableRef {
  // References, so the headings, rows and options have to outlive the write_tables call that uses
  // them.
  const std::vector<std::string>& headings;
  const std::vector<ReportRow>& rows;
  const XlsxOptions& options;
};

// Each sheet's checked name, made unique with a suffix where an earlier sheet took it.
std::vector<std::string> unique_sheet_names(const std::vector<TableRef>& sheets) {
  std::vector<std::string> names;
  const auto taken = [&](const std::string& name) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& other) { return same_sheet_name(name, other); });
  };
  for (const TableRef& sheet : sheets) {
    std::string name = checked_sheet_name(sheet.options.sheet_name);
    for (int n = 2; taken(name); ++n) {
      const std::string suffix = " (" + std::to_string(n) + ")";
      // Starts again from the original name each time, so a third "Sales" becomes "Sales (3)" and
      // not "Sales (2) (3)". The suffix " (2)" takes 4 characters, which leaves 27 for the name
      // and keeps the total at 31.
      name = checked_sheet_name(sheet.options.sheet_name, kMaxSheetNameCharacters - suffix.size()) + suffix;
    }
    names.push_back(std::move(name));
  }
  return names;
}

// Two places give "0.00", or "0.00%" for a percentage; no places give "0" without a point.
std::string number_format(int places, bool percent) {
  std::string format = "0";
  if (places > 0) format += "." + std::string(static_cast<std::size_t>(places), '0');
  return percent ? format + "%" : format;
}

// Owns the libxlsxwriter handle and the formats made for it. The normal way out is close(), whose
// result can be checked; the destructor covers the case that an exception comes first.
class Workbook {
 public:
  explicit Workbook(const std::string& path) : book_(workbook_new(path.c_str())) {
    if (book_ == nullptr) throw XlsxWriteError("无法创建工作簿 " + path);
  }
  ~Workbook() {
    // Frees the library's memory when writing was abandoned. The result is dropped because a
    // destructor must not throw, and write_tables deletes the file that may come of it.
    if (book_ != nullptr) workbook_close(book_);
  }
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  lxw_workbook* get() const { return book_; }
  // Closing writes the file; after it the handle is gone either way.
  lxw_error close() {
    lxw_workbook* book = book_;
    // Cleared before the call, so the destructor does not close and free the same workbook again.
    book_ = nullptr;
    return workbook_close(book);
  }
  // One format per (kind, places, bold); libxlsxwriter keeps them until close.
  lxw_format* format(XlsxCell::Kind kind, int places, bool bold) {
    // Packs the three parts into one number without overlap, which needs `places` below 16;
    // xlsx_cell lets at most 15 through. A bold Number with 2 places gives (1 * 16 + 2) * 2 + 1 =
    // 37.
    const int key = (static_cast<int>(kind) * 16 + places) * 2 + (bold ? 1 : 0);
    auto& found = formats_[key];
    // A key seen for the first time starts out as a null pointer in the map, which marks the
    // format as not yet made.
    if (found == nullptr) {
      found = workbook_add_format(book_);
      if (bold) format_set_bold(found);
      if (kind != XlsxCell::Kind::Text) {
        format_set_num_format(found, number_format(places, kind == XlsxCell::Kind::Percent).c_str());
      }
    }
    return found;
  }

 private:
  lxw_workbook* book_;
  std::map<int, lxw_format*> formats_;
};

void check(lxw_error error, const std::string& what) {
  if (error != LXW_NO_ERROR) throw XlsxWriteError(what + "：" + lxw_strerror(error));
}

// Looks at all fields of the row, including those whose heading is not among the sheet's columns.
bool default_total(const ReportRow& row) {
  return std::any_of(row.begin(), row.end(),
                     [](const ReportRow::Field& field) { return field.second == "总计" || field.second == "合计"; });
}

// Staying in the target's directory keeps the later rename within one file system, where it
// replaces the target in one step. The process id separates processes and the counter separates
// calls within one, also from several threads.
std::filesystem::path temporary_beside(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path temporary = path;
  temporary += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  return temporary;
}

// One sheet of the workbook; returns its number cells with the values meant.
std::vector<SheetNumber> write_sheet(Workbook& book, const std::string& name, const TableRef& table) {
  const auto& [headings, rows, options] = table;
  lxw_worksheet* sheet = workbook_add_worksheet(book.get(), name.c_str());
  if (sheet == nullptr) throw XlsxWriteError("无法创建工作表 " + name);
  // The conditional makes a std::function of its own, and binding it to a const reference keeps it
  // alive to the end of the function.
  const auto& is_total = options.is_total ? options.is_total : default_total;
  std::vector<SheetNumber> numbers;

  std::vector<bool> text_column(headings.size());
  std::vector<double> widths(headings.size());
  for (std::size_t c = 0; c < headings.size(); ++c) {
    // Decided once for the whole column, so a code column does not mix text cells and number
    // cells.
    text_column[c] = is_code_heading(headings[c]) ||
                     std::find(options.text_headings.begin(), options.text_headings.end(), headings[c]) !=
                         options.text_headings.end();
    widths[c] = text_width(headings[c]);
    check(worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), headings[c].c_str(),
                                 book.format(XlsxCell::Kind::Text, 0, true)),
          "无法写入标题");
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const bool bold = is_total(rows[r]);
    // Sheet row 0 holds the headings, so the first data row is row 1.
    const auto row = static_cast<lxw_row_t>(r + 1);
    for (std::size_t c = 0; c < headings.size(); ++c) {
      const std::string_view text = rows[r].get(headings[c]);
      widths[c] = std::max(widths[c], text_width(text));
      const XlsxCell cell = xlsx_cell(text, text_column[c]);
      const auto column = static_cast<lxw_col_t>(c);
      lxw_format* format = book.format(cell.kind, cell.places, bold);
      if (cell.kind == XlsxCell::Kind::Text) {
        if (text.empty()) {
          // A blank cell exists in the sheet just to carry a format, so one is written in a bold
          // row and left out elsewhere.
          if (bold) check(worksheet_write_blank(sheet, row, column, format), "无法写入单元格");
          continue;
        }
        // The C function needs a terminated string, which a string_view does not promise; hence
        // the copy.
        check(worksheet_write_string(sheet, row, column, std::string(text).c_str(), format), "无法写入单元格");
      } else {
        check(worksheet_write_number(sheet, row, column, cell.value, format), "无法写入单元格");
        // Must go with each number written: the rewriter throws for a number cell it was not told
        // of and for one that never comes.
        numbers.push_back({row, column, cell.value});
      }
    }
  }
  for (std::size_t c = 0; c < headings.size(); ++c) {
    check(worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                               std::min(widths[c] + 2, kMaxColumnWidth), nullptr),
          "无法设置列宽");
  }
  worksheet_freeze_panes(sheet, 1, 0);
  return numbers;
}

// Writes the workbook with libxlsxwriter; returns each sheet's number cells.
std::vector<std::vector<SheetNumber>> write_workbook(const std::string& path, const std::vector<TableRef>& sheets) {
  Workbook book(path);
  const std::vector<std::string> names = unique_sheet_names(sheets);
  std::vector<std::vector<SheetNumber>> numbers;
  for (std::size_t i = 0; i < sheets.size(); ++i) numbers.push_back(write_sheet(book, names[i], sheets[i]));
  // Closed here and not left to the destructor, because this is where the file gets written and an
  // error can still be reported.
  check(book.close(), "无法写入文件 " + path);
  return numbers;
}

// libxlsxwriter's 16 significant digits put a neighbour of many figures into the file
// (8730.78 as 8730.780000000001); the workbook is copied with each number cell holding the
// shortest digits of its value (sheet N is xl/worksheets/sheetN.xml), the other members as
// they are.
void write_exact_numbers(const std::filesystem::path& from, const std::filesystem::path& to,
                         std::vector<std::vector<SheetNumber>> numbers) {
  std::vector<SheetNumberRewriter> rewriters;
  rewriters.reserve(numbers.size());
  for (auto& sheet_numbers : numbers) rewriters.emplace_back(std::move(sheet_numbers));
  std::map<std::string, ZipMemberEdit> edits;
  // The edits keep references into `rewriters`, so that vector must be full before this loop and
  // must not grow or go away until the copy is done.
  for (std::size_t i = 0; i < rewriters.size(); ++i) {
    edits.emplace("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml",
                  [&rewriter = rewriters[i]](std::string_view piece, bool last, std::string& out) {
                    rewriter.feed(piece, last, out);
                  });
  }
  try {
    copy_zip_editing_members(from, to, edits);
  } catch (const ZipError& error) {
    // Gives callers one exception type for a failed write. An XlsxWriteError thrown by a rewriter
    // passes through as it is.
    throw XlsxWriteError(std::string("无法写入工作簿：") + error.what());
  }
}

// Written aside, copied with exact numbers, renamed into place.
void write_tables(const std::filesystem::path& path, const std::vector<TableRef>& tables) {
  if (tables.empty()) throw XlsxWriteError("没有要写入的表格");
  const std::filesystem::path written = temporary_beside(path);
  const std::filesystem::path temporary = temporary_beside(path);
  try {
    // The argument is evaluated before the call, so `written` is complete and closed by the time
    // it is opened for copying.
    write_exact_numbers(written, temporary, write_workbook(written.string(), tables));
    std::error_code ignored;
    // A leftover that cannot be removed does not make the write fail.
    std::filesystem::remove(written, ignored);
    std::error_code error;
    // The target is first touched here, which is why an earlier failure leaves an existing file as
    // it was.
    std::filesystem::rename(temporary, path, error);
    if (error) throw XlsxWriteError("无法写入文件 " + path.string() + "：" + error.message());
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(written, ignored);
    std::filesystem::remove(temporary, ignored);
    throw;
  }
}

}  // namespace

// Matches a code word anywhere in the heading, so "会员手机号" counts through "手机". Case matters: "ID"
// and "Id" are found, "id" is not.
bool is_code_heading(std::string_view heading) {
  static constexpr std::array<std::string_view, 11> kCodeWords = {"编号", "编码", "条码", "货号", "单号", "代码",
                                                                   "卡号", "电话", "手机", "ID",   "Id"};
  return std::any_of(kCodeWords.begin(), kCodeWords.end(),
                     [&](std::string_view word) { return heading.find(word) != std::string_view::npos; });
}

// Accepts an optional minus, digits, an optional point with digits after it, and an optional
// percent sign. Anything else stays text, such as "1,234", "+5", ".5" or "1e5". For "-12.50%" the
// result is Percent, -0.125 and 2 places, shown with the format "0.00%".
XlsxCell xlsx_cell(std::string_view text, bool text_column) {
  XlsxCell text_cell;
  if (text_column || text.empty()) return text_cell;
  const bool percent = text.back() == '%';
  std::string_view number = percent ? text.substr(0, text.size() - 1) : text;
  std::size_t i = 0;
  if (i < number.size() && number[i] == '-') ++i;
  const std::size_t integer_start = i;
  while (i < number.size() && is_digit(number[i])) ++i;
  const std::size_t integer_digits = i - integer_start;
  if (integer_digits == 0) return text_cell;
  if (integer_digits > 1 && number[integer_start] == '0') return text_cell;  // a code like "007"
  int places = 0;
  if (i < number.size() && number[i] == '.') {
    ++i;
    const std::size_t fraction_start = i;
    while (i < number.size() && is_digit(number[i])) ++i;
    places = static_cast<int>(i - fraction_start);
    // A point with nothing after it ("5.") stays text, since no number format here would show the
    // point.
    if (places == 0) return text_cell;
  }
  // The limit on places is separate from the one on significant digits: a 1 in the sixteenth
  // decimal place has one significant digit and still stays text. Workbook::format relies on this
  // limit for its key.
  if (i != number.size() || places > 15) return text_cell;
  // Significant digits: leading zeros of "0.00123" do not count.
  int significant = 0;
  bool leading = true;
  for (const char c : number) {
    if (!is_digit(c)) continue;
    // Zeros before the first other digit are skipped and later ones count: "100.50" has 5
    // significant digits, "0.00" has none and is still a number.
    if (leading && c == '0') continue;
    leading = false;
    ++significant;
  }
  if (significant > kMaxSignificantDigits) return text_cell;
  std::string exact(number);
  if (percent) exact += "e-2";  // the fraction, rounded once from the decimal text
  double value = 0;
  // "12.5%" is read here as "12.5e-2" and gives 0.125. Dividing a parsed 12.5 by 100 would be a
  // second rounding, which for other figures can end on a neighbouring double.
  const auto parsed = std::from_chars(exact.data(), exact.data() + exact.size(), value);
  if (parsed.ec != std::errc() || parsed.ptr != exact.data() + exact.size()) return text_cell;
  return XlsxCell{percent ? XlsxCell::Kind::Percent : XlsxCell::Kind::Number, value, places};
}

void write_xlsx_sheets(const std::filesystem::path& path, const std::vector<XlsxSheet>& sheets) {
  std::vector<TableRef> tables;
  for (const XlsxSheet& sheet : sheets) tables.push_back({sheet.headings, sheet.rows, sheet.options});
  write_tables(path, tables);
}

void write_xlsx_file(const std::filesystem::path& path, const std::vector<std::string>& headings,
                     const std::vector<ReportRow>& rows, const XlsxOptions& options) {
  write_tables(path, {{headings, rows, options}});
}

}  // namespace tabrix::store
