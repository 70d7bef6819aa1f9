#pragma once
// Tests: an exported workbook shows exactly the cells of the CSV export of the same rows, with
// every figure stored as a number.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <QByteArray>
#include <QStringDecoder>

#include "store/xlsx_writer.h"
#include "store/xlsx_reader.h"

namespace tabrix::testing {

// The cells of a GB 18030 CSV file (quoted fields unquoted).
inline std::vector<std::vector<std::string>> read_csv_cells(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  QStringDecoder decoder("GB18030", QStringDecoder::Flag::Stateless);
  const std::string text = QString(decoder.decode(QByteArray::fromStdString(bytes))).toStdString();
  std::vector<std::vector<std::string>> lines(1);
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      lines.back().push_back(std::move(field));
      field.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      lines.back().push_back(std::move(field));
      field.clear();
      lines.emplace_back();
      ++i;
    } else {
      field += c;
    }
  }
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

// Every cell equal; a data cell that xlsx_cell reads as a figure must be a number in the sheet.
// Returns the number of figure cells seen.
inline int expect_workbook_shows_csv(const std::string& xlsx_path, const std::string& csv_path) {
  const auto csv = read_csv_cells(csv_path);
  const Sheet sheet = read_sheet(xlsx_path);
  EXPECT_EQ(sheet.rows.size(), csv.size());
  EXPECT_TRUE(sheet.first_row_frozen);
  int figures = 0;
  for (std::size_t r = 0; r < std::min(csv.size(), sheet.rows.size()); ++r) {
    for (std::size_t c = 0; c < csv[r].size(); ++c) {
      const SheetCell cell = c < sheet.rows[r].size() ? sheet.rows[r][c] : SheetCell{};
      EXPECT_EQ(cell.shown, csv[r][c]) << "row " << r << " column " << csv[0][c];
      const bool figure = r > 0 && !store::is_code_heading(csv[0][c]) &&
                          store::xlsx_cell(csv[r][c]).kind != store::XlsxCell::Kind::Text;
      EXPECT_EQ(cell.number, figure) << "row " << r << " column " << csv[0][c] << " text " << csv[r][c];
      figures += figure ? 1 : 0;
    }
  }
  EXPECT_TRUE(sheet.rows.empty() || sheet.rows.front().front().bold);
  EXPECT_TRUE(sheet.rows.size() < 2 || sheet.rows.back().front().bold || sheet.rows.back().back().bold);
  return figures;
}

}  // namespace tabrix::testing
