// The Excel writer: every cell read back from the workbook shows what the CSV file holds, with
// figures stored as numbers and codes kept as texts.
#include "store/xlsx_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "store/csv_writer.h"
#include "store/xlsx_sheet_numbers.h"
#include "store/zip_archive.h"
#include "temp_dir.h"
#include "xlsx_reader.h"

namespace tabrix::store {
namespace {

using testing::TempDir;

// An expected value lists kind, number and decimal places; {} is the default cell, which stands
// for a text. Percentages are kept as fractions with the places as typed, so "12.5%" is 0.125 with
// 1 place. Fifteen digits still pass as a number while sixteen do not.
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

// The code columns hold "01" and also "10", which would pass as a figure anywhere else, so the
// heading has to decide. The last row is a total and leaves out two of the fields.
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
      // A sheet row can end before the last heading; the cells beyond its end count as blank.
      const auto cell = c < sheet.rows[r].size() ? sheet.rows[r][c] : tabrix::testing::SheetCell{};
      EXPECT_EQ(cell.shown, expected[r][c]) << r << "," << c;
      // The first three columns are codes and names, so figures start at column 3, and column 4 is
      // the one written with %.
      const bool figure = r > 0 && c >= 3 && !expected[r][c].empty();
      EXPECT_EQ(cell.number, figure) << r << "," << c;
      EXPECT_EQ(cell.percent, figure && c == 4) << r << "," << c;
      // Row 3 is the total row. Its blank cells are expected to be bold too, so the writer must
      // put out a styled cell even where there is no value.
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
  // Exactly kept.xlsx and folder.xlsx may remain; a leftover of the failed rename would be a third
  // entry.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 2u);
  // An empty report still makes a workbook with its headings.
  write_xlsx_file(existing, {"名称", "金额"}, {});
  const auto sheet = tabrix::testing::read_sheet(existing.string());
  ASSERT_EQ(sheet.rows.size(), 1u);
  EXPECT_EQ(sheet.rows[0][1].shown, "金额");
}

// Each number cell of the sheet XML holds the shortest digits of the figure shown, not
// libxlsxwriter's 16-digit neighbour of it (8730.780000000001); codes stay texts.
TEST(XlsxWriter, NumberCellsHoldTheShortestDigitsOfTheShownFigure) {
  struct Case {
    const char* shown;
    const char* stored;
  };
  // Shown and stored differ where the number format does part of the work: "672189.40" gets its
  // last zero from two decimal places, and a percentage is stored divided by 100, so "61.725%" is
  // 0.61725. Very small figures are stored in exponent form.
  const Case cases[] = {
      {"8730.78", "8730.78"},
      {"0.69", "0.69"},
      {"0.69%", "0.0069"},
      {"672189.40", "672189.4"},
      {"-0.01", "-0.01"},
      {"1234567890.12", "1234567890.12"},
      {"0", "0"},
      {"100%", "1"},
      {"61.725%", "0.61725"},
      {"123456789012.345", "123456789012.345"},  // 15 significant digits
      {"999999999999999", "999999999999999"},
      {"0.0000001", "1e-07"},
  };
  TempDir dir;
  const std::vector<std::string> headings = {"商品编号", "金额"};
  std::vector<ReportRow> rows;
  for (const auto& c : cases) rows.push_back({{"商品编号", "007"}, {"金额", c.shown}});
  const auto path = dir / "figures.xlsx";
  write_xlsx_file(path, headings, rows);

  const std::string xml = read_zip_member(path, "xl/worksheets/sheet1.xml");
  // For a text cell the value is an index into the shared strings, not the text itself, so texts
  // remembers which cells carry the t="s" mark.
  std::map<std::string, std::string> values;  // "B2" → "8730.78"
  std::set<std::string> texts;
  const std::regex cell_item("<c r=\"([A-Z]+\\d+)\"([^>]*)><v>([^<]*)</v></c>");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), cell_item); it != std::sregex_iterator(); ++it) {
    values[(*it)[1]] = (*it)[3];
    if ((*it)[2].str().find(" t=\"s\"") != std::string::npos) texts.insert((*it)[1]);
  }
  const auto sheet = tabrix::testing::read_sheet(path.string());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Sheet rows count from 1 and the first holds the headings, so case 0 is in row 2.
    const std::string row = std::to_string(i + 2);
    EXPECT_EQ(values["B" + row], cases[i].stored) << cases[i].shown;
    EXPECT_FALSE(texts.count("B" + row)) << cases[i].shown;
    EXPECT_TRUE(texts.count("A" + row)) << "code of row " << row;
    // An assertion, because the two checks after it index the row and must not run past the end.
    ASSERT_LT(i + 1, sheet.rows.size());
    EXPECT_EQ(sheet.rows[i + 1][0].shown, "007");
    EXPECT_EQ(sheet.rows[i + 1][1].shown, cases[i].shown);
  }
}

// A sheet of many pieces (inflated, rewritten and deflated a piece at a time) arrives whole.
TEST(XlsxWriter, BigSheetKeepsEveryFigure) {
  TempDir dir;
  std::vector<ReportRow> rows;
  // No figure ends in a zero, so the shown text and the shortest stored digits are the same, and
  // both can be compared with the row's own text.
  for (int i = 0; i < 20000; ++i) rows.push_back({{"名称", "商品" + std::to_string(i)}, {"金额", std::to_string(i) + ".78"}});
  const auto path = dir / "big.xlsx";
  write_xlsx_file(path, {"名称", "金额"}, rows);
  const auto sheet = tabrix::testing::read_sheet(path.string());
  ASSERT_EQ(sheet.rows.size(), rows.size() + 1);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // Assertions stop at the first wrong row instead of reporting up to 20000 of them.
    ASSERT_EQ(sheet.rows[r + 1][0].shown, rows[r].get("名称"));
    ASSERT_EQ(sheet.rows[r + 1][1].shown, rows[r].get("金额"));
  }
  const std::string xml = read_zip_member(path, "xl/worksheets/sheet1.xml");
  // More than 1 MiB of XML, so that the sheet really is handled in many pieces.
  EXPECT_GT(xml.size(), 1u << 20);
  std::size_t figures = 0;
  // A plain text search, since only column B matters here. The searched text is 7 characters long,
  // so the row number starts at at + 7, and stoul stops at the closing quote.
  for (std::size_t at = xml.find("<c r=\"B"); at != std::string::npos; at = xml.find("<c r=\"B", at + 1)) {
    const std::size_t row = std::stoul(xml.substr(at + 7, 8));
    const std::size_t value = xml.find("<v>", at) + 3;
    // The heading cell holds a shared string index and not a figure.
    if (row == 1) continue;
    // Sheet row 2 is rows[0].
    EXPECT_EQ(xml.substr(value, xml.find("</v>", value) - value), rows[row - 2].get("金额")) << row;
    ++figures;
  }
  // Without this count, number cells missing from the XML would go unnoticed, as the loop checks
  // only those it finds.
  EXPECT_EQ(figures, rows.size());
}

// A report of several tables is one workbook with a sheet per table, each with the one-sheet
// look and its number cells in their shortest digits; a table without rows keeps its headings.
TEST(XlsxWriter, EachTableGetsASheetOfItsOwn) {
  const std::vector<std::string> day_headings = {"日期", "进货金额", "货流金额", "差额占比"};
  const std::vector<ReportRow> days = {
      {{"日期", "2024-05-01"}, {"进货金额", "8730.78"}, {"货流金额", "8730.78"}, {"差额占比", "0%"}},
      {{"日期", "2024-05-02"}, {"进货金额", "0.69"}, {"货流金额", "672189.40"}, {"差额占比", "-0.69%"}},
      {{"日期", "合计"}, {"进货金额", "8731.47"}, {"货流金额", "680920.18"}, {"差额占比", "-98.72%"}},
  };
  // "007" and "12" stand under a code heading. Neither is in the stored map below, so both must
  // come back as texts, "12" included although it looks like a figure.
  const std::vector<std::string> vendor_headings = {"日期", "供应商编号", "供应商名称", "进货金额"};
  const std::vector<ReportRow> vendors = {
      {{"日期", "2024-05-01"}, {"供应商编号", "007"}, {"供应商名称", "A&B <食品>"}, {"进货金额", "8730.78"}},
      {{"日期", "2024-05-02"}, {"供应商编号", "12"}, {"供应商名称", "鲜果"}, {"进货金额", "-0.69"}},
  };
  struct Case {
    const char* what;
    std::vector<ReportRow> second_rows;
  };
  // The second case leaves the second sheet with its heading row alone, which must not affect the
  // sheet before it.
  const Case cases[] = {{"two tables of rows", vendors}, {"an empty second table", {}}};
  // The digits each figure's cell holds; every other text stays a text (codes too).
  const std::map<std::string, std::string> stored = {
      {"8730.78", "8730.78"}, {"0.69", "0.69"},         {"672189.40", "672189.4"}, {"0%", "0"},
      {"-0.69%", "-0.0069"},  {"8731.47", "8731.47"},   {"680920.18", "680920.18"}, {"-98.72%", "-0.9872"},
      {"-0.69", "-0.69"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto path = dir / "flow.xlsx";
    std::vector<XlsxSheet> sheets(2);
    sheets[0] = {day_headings, days, {}};
    sheets[0].options.sheet_name = "按日对账";
    sheets[1] = {vendor_headings, c.second_rows, {}};
    sheets[1].options.sheet_name = "按日按供应商对账";
    write_xlsx_sheets(path, sheets);

    EXPECT_EQ(tabrix::testing::sheet_names(path.string()), (std::vector<std::string>{"按日对账", "按日按供应商对账"})) << c.what;
    for (std::size_t s = 0; s < sheets.size(); ++s) {
      const auto sheet = tabrix::testing::read_sheet(path.string(), static_cast<int>(s + 1));
      const auto expected = csv_cells(sheets[s].headings, sheets[s].rows);
      ASSERT_EQ(sheet.rows.size(), expected.size()) << c.what << ", sheet " << s + 1;
      for (std::size_t r = 0; r < expected.size(); ++r) {
        for (std::size_t col = 0; col < expected[r].size(); ++col) {
          const auto cell = col < sheet.rows[r].size() ? sheet.rows[r][col] : tabrix::testing::SheetCell{};
          const std::string where = std::string(c.what) + ", sheet " + std::to_string(s + 1) + " " +
                                    std::to_string(r) + "," + std::to_string(col);
          EXPECT_EQ(cell.shown, expected[r][col]) << where;
          const auto digits = stored.find(expected[r][col]);
          EXPECT_EQ(cell.stored, r > 0 && digits != stored.end() ? digits->second : "") << where;
          EXPECT_EQ(cell.bold, r == 0 || (s == 0 && r == 3)) << where;
        }
      }
      EXPECT_TRUE(sheet.first_row_frozen) << c.what;
      // Both tables have four headings, so the same count holds for either sheet, with or without
      // rows.
      EXPECT_EQ(sheet.fitted_columns, 4) << c.what;
    }
  }
}

TEST(XlsxWriter, SheetNamesAreMendedAndMadeUnique) {
  const std::string long_name(40, 'x');
  struct Case {
    std::vector<std::string> given;
    std::vector<std::string> written;
  };
  // Names are compared without regard to case, so "DAYS" clashes with "Days". A number given to
  // one name can clash with a later one: the second "x" takes "x (2)", so the "x (2)" asked for
  // becomes "x (2) (2)". The limit of 31 includes the number, which leaves 27 characters before "
  // (2)", and it counts characters and not bytes, as the Chinese name shows. Forbidden characters
  // and apostrophes at either end become "_", and an empty name gets a default.
  const Case cases[] = {
      {{"货流对账", "货流对账"}, {"货流对账", "货流对账 (2)"}},
      {{"Days", "DAYS", "days"}, {"Days", "DAYS (2)", "days (3)"}},
      {{"x", "x", "x (2)"}, {"x", "x (2)", "x (2) (2)"}},
      {{"a/b:c[1]*?\\", "'进货'"}, {"a_b_c_1____", "_进货_"}},
      {{"", ""}, {"报表", "报表 (2)"}},
      {{long_name, long_name}, {std::string(31, 'x'), std::string(27, 'x') + " (2)"}},
      {{"供应商进货汇总供应商进货汇总供应商进货汇总供应商进货汇总供应商进货汇总"},
       {"供应商进货汇总供应商进货汇总供应商进货汇总供应商进货汇总供应商"}},  // 35 characters, cut to 31
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::vector<XlsxSheet> sheets;
    for (const auto& name : c.given) {
      sheets.push_back({{"名称"}, {}, {}});
      sheets.back().options.sheet_name = name;
    }
    write_xlsx_sheets(dir / "names.xlsx", sheets);
    EXPECT_EQ(tabrix::testing::sheet_names((dir / "names.xlsx").string()), c.written) << c.given.front();
  }
  TempDir dir;
  // A workbook needs at least one sheet; an empty list is refused before a file appears under the
  // target name.
  EXPECT_THROW(write_xlsx_sheets(dir / "none.xlsx", {}), XlsxWriteError);
  EXPECT_FALSE(std::filesystem::exists(dir / "none.xlsx"));
}

// Several members rewritten in one pass, the rest copied as they were; a member that is not
// there writes nothing.
TEST(ZipArchive, EditsSeveralMembersInOnePass) {
  TempDir dir;
  const auto from = dir / "from.xlsx";
  write_xlsx_sheets(from, {{{"名称"}, {}, {}}, {{"名称"}, {}, {}}});
  // An edit gets a piece of the member and appends its result to out. This one works byte by byte
  // and keeps nothing between pieces, so the result does not depend on where the member is cut,
  // and one call on the whole member gives the expected text.
  const auto upper = [](std::string_view piece, bool, std::string& out) {
    for (const char c : piece) out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  };
  const std::string first = "xl/worksheets/sheet1.xml";
  const std::string second = "xl/worksheets/sheet2.xml";
  const auto to = dir / "to.xlsx";
  copy_zip_editing_members(from, to, {{first, upper}, {second, upper}});
  for (const auto& name : {first, second}) {
    std::string expected;
    upper(read_zip_member(from, name), false, expected);
    EXPECT_EQ(read_zip_member(to, name), expected) << name;
  }
  // No edit names the styles, so they must arrive unchanged.
  EXPECT_EQ(read_zip_member(to, "xl/styles.xml"), read_zip_member(from, "xl/styles.xml"));

  const auto missing = dir / "missing.xlsx";
  // The first member exists and could be edited, but the source has only two sheets. One unknown
  // name fails the whole copy, and no target file is left.
  EXPECT_THROW(copy_zip_editing_members(from, missing, {{first, upper}, {"xl/worksheets/sheet3.xml", upper}}), ZipError);
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// The sheet XML comes inflated in pieces of any size; a cell cut between two pieces is
// rewritten all the same.
TEST(SheetNumberRewriter, SameXmlHoweverThePiecesAreCut) {
  // Besides the three number cells there is a text cell, an empty cell and the tags <cols> and
  // <col>, which begin with "<c" as cells do. All of these must pass through unchanged.
  const std::string xml =
      R"(<sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" s="1"/></row>)"
      R"(<row r="2"><c r="A2" s="2"><v>8730.780000000001</v></c><c r="B2"><v>0.6899999999999999</v></c></row>)"
      R"(<row r="10"><c r="AB10" s="3"><v>1E-07</v></c></row></sheetData><cols><col min="1"/></cols>)";
  const std::string expected =
      R"(<sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" s="1"/></row>)"
      R"(<row r="2"><c r="A2" s="2"><v>8730.78</v></c><c r="B2"><v>0.69</v></c></row>)"
      R"(<row r="10"><c r="AB10" s="3"><v>1e-07</v></c></row></sheetData><cols><col min="1"/></cols>)";
  // Row and column count from zero, then comes the figure: AB10 is row 9, column 27, and its 1E-07
  // is rewritten as 1e-07.
  const std::vector<SheetNumber> numbers = {{1, 0, 8730.78}, {1, 1, 0.69}, {9, 27, 0.0000001}};
  // Tries each piece size from a single byte up to the whole text, so every tag and digit is cut
  // somewhere. The last piece may be shorter, as substr stops at the end.
  for (std::size_t piece = 1; piece <= xml.size(); ++piece) {
    SheetNumberRewriter rewriter(numbers);
    std::string out;
    for (std::size_t at = 0; at < xml.size(); at += piece) rewriter.feed(std::string_view(xml).substr(at, piece), false, out);
    // The closing call brings no text, only the end mark, so the rewriter can put out whatever it
    // still holds back.
    rewriter.feed({}, true, out);
    EXPECT_EQ(out, expected) << "pieces of " << piece;
  }
}

TEST(SheetNumberRewriter, RefusesASheetThatDoesNotHoldTheNumbersWritten) {
  struct Case {
    const char* why;
    std::string xml;
  };
  // The rewriter below expects A1 = 1 and B1 = 2. The first sheet has C1 in place of B1, the
  // second lacks B1, and the third breaks off before </c> of B1.
  const Case cases[] = {
      {"a number cell nobody wrote", R"(<c r="A1"><v>1</v></c><c r="C1"><v>2</v></c>)"},
      {"a written number missing", R"(<c r="A1"><v>1</v></c>)"},
      {"the XML ends inside a cell", R"(<c r="A1"><v>1</v></c><c r="B1"><v>2</v>)"},
  };
  for (const auto& c : cases) {
    SheetNumberRewriter rewriter({{0, 0, 1}, {0, 1, 2}});
    std::string out;
    // Both calls stand inside the check because a missing or unfinished cell can only be known
    // once the end is announced, while a cell nobody wrote can be noticed earlier.
    EXPECT_THROW(
        {
          rewriter.feed(c.xml, false, out);
          rewriter.feed({}, true, out);
        },
        XlsxWriteError)
        << c.why;
  }
}

}  // namespace
}  // namespace tabrix::store
