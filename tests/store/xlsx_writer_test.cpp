// The Excel writer: every cell read back from the workbook shows what the CSV file holds, with
// figures stored as numbers and codes kept as texts.
#include "store/xlsx_writer.h"

#include <gtest/gtest.h>

#include <fstream>

#include "store/csv_writer.h"
#include "temp_dir.h"
#include "xlsx_reader.h"

namespace tabrix::store {
namespace {

using testing::TempDir;

TEST(XlsxCell, FiguresBecomeNumbersAndCodesStayTexts) {
  using Kind = XlsxCell::Kind;
  struct Case {
    const char* text;
    bool text_column;
    XlsxCell expected;
  };
  const Case cases[] = {
      {"2.5", false, {Kind::Number, 2.5, 1}},
      {"100", false, {Kind::Number, 100, 0}},
      {"-3.125", false, {Kind::Number, -3.125, 3}},
      {"0", false, {Kind::Number, 0, 0}},
      {"0.0000001", false, {Kind::Number, 0.0000001, 7}},
      {"12.5%", false, {Kind::Percent, 0.125, 1}},
      {"100%", false, {Kind::Percent, 1, 0}},
      {"123456789012345", false, {Kind::Number, 123456789012345.0, 0}},
      {"1234567890123456", false, {}},  // more digits than a double holds
      {"007", false, {}},               // a code's leading zero
      {"+5", false, {}},
      {"5.", false, {}},
      {".5", false, {}},
      {"1e5", false, {}},
      {"饮料", false, {}},
      {"", false, {}},
      {"2024-05-03", false, {}},
      {"12", true, {}},  // a code column
  };
  for (const auto& c : cases) EXPECT_EQ(xlsx_cell(c.text, c.text_column), c.expected) << c.text;
  EXPECT_TRUE(is_code_heading("分类编号"));
  EXPECT_TRUE(is_code_heading("商品条码"));
  EXPECT_TRUE(is_code_heading("店铺ID"));
  EXPECT_FALSE(is_code_heading("总金额"));
}

std::vector<std::vector<std::string>> csv_cells(const std::vector<std::string>& headings, const std::vector<ReportRow>& rows) {
  std::vector<std::vector<std::string>> lines{headings};
  for (const auto& row : rows) {
    std::vector<std::string> line;
    for (const auto& heading : headings) line.emplace_back(row.get(heading));
    lines.push_back(line);
  }
  return lines;
}

TEST(XlsxWriter, WorkbookShowsTheCsvCellsWithFiguresAsNumbers) {
  TempDir dir;
  const std::vector<std::string> headings = {"分类编号", "分类名称", "商品条码", "总金额", "总金额占比%", "毛利率", "客单数"};
  const std::vector<ReportRow> rows = {
      {{"分类编号", "01"}, {"分类名称", "饮料"}, {"商品条码", "6901234567892"}, {"总金额", "1234.5"},
       {"总金额占比%", "61.725%"}, {"毛利率", "-0.125"}, {"客单数", "12"}},
      {{"分类编号", "10"}, {"分类名称", "A&B <零食>"}, {"商品条码", ""}, {"总金额", "765.5"},
       {"总金额占比%", "38.275%"}, {"毛利率", "0"}, {"客单数", "3"}},
      {{"分类编号", ""}, {"分类名称", "总计"}, {"总金额", "2000"}, {"总金额占比%", "100%"}, {"客单数", "15"}},
  };
  const auto path = dir / "out.xlsx";
  XlsxOptions options;
  options.sheet_name = "销售分类统计";
  write_xlsx_file(path, headings, rows, options);

  const auto sheet = tabrix::testing::read_sheet(path.string());
  const auto expected = csv_cells(headings, rows);
  ASSERT_EQ(sheet.rows.size(), expected.size());
  for (std::size_t r = 0; r < expected.size(); ++r) {
    for (std::size_t c = 0; c < headings.size(); ++c) {
      const auto cell = c < sheet.rows[r].size() ? sheet.rows[r][c] : tabrix::testing::SheetCell{};
      EXPECT_EQ(cell.shown, expected[r][c]) << r << "," << c;
      const bool figure = r > 0 && c >= 3 && !expected[r][c].empty();
      EXPECT_EQ(cell.number, figure) << r << "," << c;
      EXPECT_EQ(cell.percent, figure && c == 4) << r << "," << c;
      EXPECT_EQ(cell.bold, r == 0 || r == 3) << r << "," << c;
    }
  }
  EXPECT_TRUE(sheet.first_row_frozen);
  EXPECT_EQ(sheet.fitted_columns, static_cast<int>(headings.size()));
}

TEST(XlsxWriter, WrittenWholeOrNotAtAll) {
  TempDir dir;
  const auto existing = dir / "kept.xlsx";
  std::ofstream(existing) << "old";
  EXPECT_THROW(write_xlsx_file(dir / "missing" / "out.xlsx", {"名称"}, {{{"名称", "x"}}}), XlsxWriteError);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  // A target that is a folder: the workbook is written aside, the rename fails, nothing is left over.
  std::filesystem::create_directory(dir / "folder.xlsx");
  EXPECT_THROW(write_xlsx_file(dir / "folder.xlsx", {"名称"}, {{{"名称", "x"}}}), XlsxWriteError);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 2u);
  // An empty report still makes a workbook with its headings.
  write_xlsx_file(existing, {"名称", "金额"}, {});
  const auto sheet = tabrix::testing::read_sheet(existing.string());
  ASSERT_EQ(sheet.rows.size(), 1u);
  EXPECT_EQ(sheet.rows[0][1].shown, "金额");
}

}  // namespace
}  // namespace tabrix::store
