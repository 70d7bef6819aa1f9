#pragma once
// The project's one Excel writer, fed by the same rows as the CSV writer: a sheet per table, the
// headings in bold in a frozen first row, column widths fitted to the texts, the total row
// in bold. A cell whose text is a plain decimal becomes a number whose format shows exactly
// the decimal places of the text ("2.5" → 2.5 shown as 0.0), and "12.5%" becomes the
// percentage 0.125 shown as 0.0%; so the sheet shows what the CSV file holds, with figures
// Excel can add up. The file holds each figure in its shortest digits ("8730.78", never a
// neighbour such as 8730.780000000001), so a cell equals the figure it shows. Everything else
// stays text, and so do
//   - codes that only look like numbers: columns whose heading names a code (编号, 编码, 条码,
//     货号, 单号, 代码, 卡号, 电话, 手机, ID) or that the caller lists in text_headings;
//   - texts a number cell would change: a leading zero ("007"), a plus sign, more than 15
//     significant digits.
// A sheet name keeps at most 31 characters, each of []:*?/\ becomes "_" and so does an
// apostrophe at either end; a name an earlier sheet took (letters of either case alike, as Excel
// sees them) gets " (2)", " (3)", ...
// Written whole or not at all: a temporary file beside the target, renamed into place.
//
//   store::XlsxOptions options;
//   options.sheet_name = "销售分类统计";
//   store::write_xlsx_file(path, headings, rows, options);
//   store::write_xlsx_sheets(path, {{day_headings, day_rows, days}, {vendor_headings, vendor_rows, vendors}});
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "store/report_row.h"

namespace tabrix::store {

class XlsxWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct XlsxOptions {
  std::string sheet_name = "报表";
  std::vector<std::string> text_headings;
  // The bold total row; absent: a row with a cell reading exactly "总计" or "合计".
  std::function<bool(const ReportRow&)> is_total;
};

// What one text becomes in the sheet.
struct XlsxCell {
  enum class Kind { Text, Number, Percent };
  Kind kind = Kind::Text;
  double value = 0;  // Percent: the fraction (12.5% → 0.125)
  int places = 0;    // decimal places the text shows
  bool operator==(const XlsxCell&) const = default;
};
XlsxCell xlsx_cell(std::string_view text, bool text_column = false);
// The column's heading names a code (see above).
bool is_code_heading(std::string_view heading);

struct XlsxSheet {
  std::vector<std::string> headings;
  std::vector<ReportRow> rows;
  XlsxOptions options;
};

// One workbook, a sheet per table in the order given; a table without rows still gets its
// headings. Throws XlsxWriteError (also for no sheets at all); an existing file stays as it was
// on failure.
void write_xlsx_sheets(const std::filesystem::path& path, const std::vector<XlsxSheet>& sheets);

// The one-sheet workbook.
void write_xlsx_file(const std::filesystem::path& path, const std::vector<std::string>& headings,
                     const std::vector<ReportRow>& rows, const XlsxOptions& options = {});

}  // namespace tabrix::store
