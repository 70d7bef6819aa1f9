/*
 * Picks the workbook's XML apart with regular expressions, so it understands just the attribute
 * order and layout those patterns spell out, and markup written otherwise is passed over without
 * an error. read_sheet first builds lookup tables for shared strings, number formats, fonts and
 * cell styles, then walks the rows and resolves each cell through them. sheet_names stands apart
 * and reads only the workbook's own list. Nothing is kept between calls: each reads its members
 * from the path again.
 */
#pragma once
// Reads back what an .xlsx workbook shows, for tests: unzips a sheet (the first unless told),
// its shared strings and styles (with the store's zip reader), and renders each cell the way the
// sheet displays it: texts as they are, numbers through their number format ("0.00", "0.0%",
// ...). sheet_names lists the workbook's sheets in order.
#include <cstdio>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "store/zip_archive.h"

namespace tabrix::testing {

// A default-built cell stands for a blank one. Only number cells fill stored; for a percentage it
// is the fraction, so "0.0069" goes with a shown "0.69%".
struct SheetCell {
  std::string shown;     // as displayed
  bool number = false;   // stored as a number, not a text
  bool percent = false;  // number format ends in %
  bool bold = false;
  std::string stored;    // a number's digits as the file holds them ("8730.78")
};

struct Sheet {
  std::vector<std::vector<SheetCell>> rows;  // from row 1, columns from A, gaps filled empty
  bool first_row_frozen = false;
  int fitted_columns = 0;  // <col> entries with a custom width
};

namespace xlsx_detail {

// &amp; comes last so that "&amp;lt;" ends as the text "&lt;" and not as "<". Each replacement is
// one character long, so searching on from at + 1 never reads a fresh "&" as the start of another
// entity.
inline std::string unescape(std::string text) {
  const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1)) {
      text.replace(at, std::string(from).size(), to);
    }
  }
  return text;
}

// Letters count as base 26 with A = 1, and the result is zero-based: "AB" gives 1 * 26 + 2 = 28,
// so 27. Reading stops at the first character that is not a capital letter.
inline int column_index(const std::string& reference) {
  int column = 0;
  for (const char c : reference) {
    if (c < 'A' || c > 'Z') break;
    column = column * 26 + (c - 'A' + 1);
  }
  return column - 1;
}

}  // namespace xlsx_detail

inline std::vector<std::string> sheet_names(const std::string& path) {
  const std::string workbook = store::read_zip_member(path, "xl/workbook.xml");
  std::vector<std::string> names;
  const std::regex sheet_item("<sheet name=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(workbook.begin(), workbook.end(), sheet_item); it != std::sregex_iterator(); ++it) {
    names.push_back(xlsx_detail::unescape((*it)[1]));
  }
  return names;
}

// Sheet `number` counts from 1: xl/worksheets/sheetN.xml.
inline Sheet read_sheet(const std::string& path, int number = 1) {
  using namespace xlsx_detail;
  const std::string xml = store::read_zip_member(path, "xl/worksheets/sheet" + std::to_string(number) + ".xml");
  const std::string styles = store::read_zip_member(path, "xl/styles.xml");
  std::string strings_xml;
  // A workbook without texts may have no shared strings member. The list then stays empty, and a
  // cell that still refers to a string fails in strings.at.
  try {
    strings_xml = store::read_zip_member(path, "xl/sharedStrings.xml");
  } catch (const store::ZipError&) {
  }

  std::vector<std::string> strings;
  const std::regex string_item("<si><t[^>]*>([^<]*)</t></si>");
  for (auto it = std::sregex_iterator(strings_xml.begin(), strings_xml.end(), string_item); it != std::sregex_iterator(); ++it) {
    strings.push_back(unescape((*it)[1]));
  }
  // These built-in ids have no <numFmt> entry in the styles, so they are given here; the custom
  // ones are added below.
  std::map<int, std::string> formats = {{0, "General"}, {1, "0"}, {2, "0.00"}, {9, "0%"}, {10, "0.00%"}};
  const std::regex format_item("<numFmt numFmtId=\"(\\d+)\" formatCode=\"([^\"]*)\"/>");
  for (auto it = std::sregex_iterator(styles.begin(), styles.end(), format_item); it != std::sregex_iterator(); ++it) {
    formats[std::stoi((*it)[1])] = unescape((*it)[2]);
  }
  std::vector<bool> bold_fonts;
  const std::regex font_item("<font>(.*?)</font>");
  for (auto it = std::sregex_iterator(styles.begin(), styles.end(), font_item); it != std::sregex_iterator(); ++it) {
    bold_fonts.push_back((*it)[1].str().find("<b/>") != std::string::npos);
  }
  struct Style {
    std::string format;
    bool bold;
  };
  std::vector<Style> cell_styles;
  // The styles also hold <xf> entries under cellStyleXfs, which come earlier. A cell's s attribute
  // counts only those in cellXfs, so the search must start there.
  const std::string xfs = styles.substr(styles.find("<cellXfs"));
  const std::regex xf_item("<xf numFmtId=\"(\\d+)\" fontId=\"(\\d+)\"");
  for (auto it = std::sregex_iterator(xfs.begin(), xfs.end(), xf_item); it != std::sregex_iterator(); ++it) {
    cell_styles.push_back({formats[std::stoi((*it)[1])], bold_fonts.at(static_cast<std::size_t>(std::stoi((*it)[2])))});
  }

  Sheet sheet;
  sheet.first_row_frozen = xml.find("<pane ySplit=\"1\"") != std::string::npos && xml.find("state=\"frozen\"") != std::string::npos;
  const std::regex col_item("<col [^>]*customWidth=\"1\"");
  sheet.fitted_columns = static_cast<int>(std::distance(std::sregex_iterator(xml.begin(), xml.end(), col_item), std::sregex_iterator()));
  const std::regex row_item("<row r=\"(\\d+)\"[^>]*>(.*?)</row>");
  // Group 1 is the column letters, 3 the style index, 5 the type and 7 the value; a self-closed
  // cell leaves 7 unmatched.
  const std::regex cell_item("<c r=\"([A-Z]+)\\d+\"( s=\"(\\d+)\")?( t=\"(\\w+)\")?(/>|><v>([^<]*)</v></c>)");
  for (auto row = std::sregex_iterator(xml.begin(), xml.end(), row_item); row != std::sregex_iterator(); ++row) {
    const auto index = static_cast<std::size_t>(std::stoi((*row)[1]) - 1);
    // Rows must come in ascending order, because a lower number would shrink the list. Row numbers
    // left out become empty rows.
    sheet.rows.resize(index + 1);
    const std::string cells = (*row)[2];
    for (auto c = std::sregex_iterator(cells.begin(), cells.end(), cell_item); c != std::sregex_iterator(); ++c) {
      const auto column = static_cast<std::size_t>(column_index((*c)[1]));
      auto& line = sheet.rows[index];
      if (line.size() <= column) line.resize(column + 1);
      SheetCell& cell = line[column];
      const Style style = (*c)[3].matched ? cell_styles.at(static_cast<std::size_t>(std::stoi((*c)[3]))) : Style{"General", false};
      cell.bold = style.bold;
      // Leaves after bold is set, so a blank cell still reports the font of its style.
      if (!(*c)[7].matched) continue;  // blank
      if ((*c)[5] == "s") {
        cell.shown = strings.at(static_cast<std::size_t>(std::stoi((*c)[7])));
        continue;
      }
      cell.number = true;
      cell.stored = (*c)[7];
      double value = std::stod((*c)[7]);
      const std::string& format = style.format;
      cell.percent = !format.empty() && format.back() == '%';
      if (cell.percent) value *= 100;
      const std::size_t point = format.find('.');
      // Counts the zeros after the point: "0.00" gives 4 - 1 - 1 = 2, and "0.0%" stops at the %
      // and gives 3 - 1 - 1 = 1. A format without a point, General included, gives 0.
      const int places = point == std::string::npos ? 0 : static_cast<int>(format.find_first_not_of('0', point + 1) == std::string::npos
                                                                                  ? format.size() - point - 1
                                                                                  : format.find_first_not_of('0', point + 1) - point - 1);
      char text[64];
      std::snprintf(text, sizeof text, "%.*f", places, value);
      cell.shown = std::string(text) + (cell.percent ? "%" : "");
    }
  }
  return sheet;
}

}  // namespace tabrix::testing
