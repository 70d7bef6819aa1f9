/*
 * Turns a finished result into CSV, a workbook or JSON. Each format has a plain path for a single
 * table and another for several, where the main table goes first and `more_tables` follow in
 * order. Cells are looked up by heading, so the columns decide what is written and in which order.
 * The total row stays among the rows in all three formats; only the workbook marks it.
 */
#include "reports/shared/result_export.h"

#include "store/csv_writer.h"
#include "store/xlsx_writer.h"

namespace tabrix::reports {

namespace {

// Gives at least one line in every case: the empty text alone, or the headings followed by the
// rows. write_result_csv relies on that when it takes the front line.
std::vector<std::vector<std::string>> table_lines(const ResultTable& table) {
  std::vector<std::vector<std::string>> lines;
  if (table.rows.empty() && !table.empty_text.empty()) {
    lines.push_back({table.empty_text});
    return lines;
  }
  const std::vector<std::string> headings = table.headings();
  lines.push_back(headings);
  for (const auto& row : table.rows) {
    std::vector<std::string> cells;
    cells.reserve(headings.size());
    for (const auto& heading : headings) cells.emplace_back(row.get(heading));
    lines.push_back(std::move(cells));
  }
  return lines;
}

// The total row is told by its place: the last row of a table that has one.
store::XlsxOptions sheet_options(const std::vector<store::ReportRow>& rows, bool has_total_row,
                                 const std::string& sheet_name) {
  store::XlsxOptions options;
  options.sheet_name = sheet_name;
  const store::ReportRow* total = has_total_row && !rows.empty() ? &rows.back() : nullptr;
  // Compares addresses, not contents, so a data row with the same cells as the total is not
  // marked. The test holds only for the row objects in `rows`: they must outlive the options, and
  // a copy of the total row would not match.
  options.is_total = [total](const store::ReportRow& row) { return &row == total; };
  return options;
}

}  // namespace

void write_result_csv(const std::filesystem::path& path, const ReportResult& result) {
  // A lone table with an empty text takes the longer path even when it has rows, because only
  // table_lines knows that text; its title, if set, is then written too.
  if (result.more_tables.empty() && result.empty_text.empty()) {
    store::write_csv_file(path, result.headings(), result.rows);
    return;
  }
  std::vector<std::vector<std::string>> lines;
  // For example, a titled table with one row, then a titled one without rows but with an empty
  // text, gives six lines: title, headings, row, empty line, title, empty text.
  const auto add = [&](const ResultTable& table) {
    if (!lines.empty()) lines.emplace_back();  // the empty line between the tables
    if (!table.title.empty()) lines.push_back({table.title});
    for (auto& line : table_lines(table)) lines.push_back(std::move(line));
  };
  add(result);
  for (const auto& table : result.more_tables) add(table);
  // The writer takes the first line apart from the rest, whether it is a title, an empty text or
  // the headings.
  const std::vector<std::string> first = std::move(lines.front());
  lines.erase(lines.begin());
  store::write_csv_lines_file(path, first, lines);
}

void write_result_xlsx(const std::filesystem::path& path, const ReportResult& result, const std::string& sheet_name) {
  if (result.more_tables.empty()) {
    store::write_xlsx_file(path, result.headings(), result.rows,
                           sheet_options(result.rows, result.has_total_row, sheet_name));
    return;
  }
  // A sheet per table, named by its title.
  std::vector<store::XlsxSheet> sheets;
  sheets.reserve(1 + result.more_tables.size());  // each sheet's total test holds the address of its last row
  const auto add = [&](const ResultTable& table) {
    std::string name = table.title.empty() ? sheet_name : table.title;
    sheets.push_back({table.headings(), table.rows, {}});
    // Built from the sheet's own copy of the rows, after it is in place; options made from
    // `table.rows` would point at rows the sheet does not hold.
    sheets.back().options = sheet_options(sheets.back().rows, table.has_total_row, name);
  };
  add(result);
  for (const auto& table : result.more_tables) add(table);
  store::write_xlsx_sheets(path, sheets);
}

Json table_json(const ResultTable& table) {
  const std::vector<std::string> headings = table.headings();
  Json array = Json::array();
  for (const auto& row : table.rows) {
    Json object = Json::object();
    for (const auto& heading : headings) object[heading] = row.get(heading);
    array.push_back(std::move(object));
  }
  return array;
}

Json result_json(const ReportResult& result) {
  if (result.more_tables.empty()) return table_json(result);
  Json object = Json::object();
  // The tables need distinct keys: a later one with the same key replaces the earlier.
  object[result.key] = table_json(result);
  for (const auto& table : result.more_tables) object[table.key] = table_json(table);
  return object;
}

}  // namespace tabrix::reports
