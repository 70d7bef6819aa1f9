/*
 * Streams one worksheet's XML and replaces the figure in each number cell with the shortest digits
 * of the value meant. The constructor sorts the given cells; feed joins each piece to what it held
 * back, passes the text between cells through and hands each complete cell to rewrite_cell, which
 * finds the value by the cell's position. Pieces must arrive in document order, with `last` set on
 * the final call, where the count of rewritten cells is compared with the count given. One
 * rewriter therefore serves one sheet.
 */
#include "store/xlsx_sheet_numbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include "store/xlsx_writer.h"

namespace tabrix::store {

namespace {

// The trailing space keeps the search from stopping at the column elements, whose names also begin
// with c.
constexpr std::string_view kCellStart = "<c ";
constexpr std::string_view kCellEnd = "</c>";
constexpr std::string_view kValueStart = "<v>";
constexpr std::string_view kValueEnd = "</v>";

bool before(const SheetNumber& a, const SheetNumber& b) {
  return a.row != b.row ? a.row < b.row : a.column < b.column;
}

std::optional<std::string_view> attribute(std::string_view tag, std::string_view name) {
  // The space in front and the equals sign behind make the match a whole attribute name, so
  // looking for "r" does not stop at a longer name ending in r.
  const std::string key = " " + std::string(name) + "=\"";
  const std::size_t start = tag.find(key);
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t value = start + key.size();
  const std::size_t end = tag.find('"', value);
  if (end == std::string_view::npos) return std::nullopt;
  return tag.substr(value, end - value);
}

// "B3" → row 2, column 1.
std::optional<SheetNumber> cell_position(std::string_view reference) {
  SheetNumber position;
  std::size_t i = 0;
  std::uint64_t column = 0;
  for (; i < reference.size() && reference[i] >= 'A' && reference[i] <= 'Z' && column <= 0xFFFFFF; ++i) {
    // Letters count as base 26 with A as 1 and no zero: "AB" is 1 * 26 + 2 = 28, column 27 from 0.
    // The limit in the loop condition stops the sum long before it could overflow.
    column = column * 26 + static_cast<std::uint64_t>(reference[i] - 'A' + 1);
  }
  std::uint32_t row = 0;
  const auto parsed = std::from_chars(reference.data() + i, reference.data() + reference.size(), row);
  // Refuses a reference without letters, one with anything after the row ("B3x"), a row too large
  // for 32 bits, and row 0, which would wrap around on the subtraction below.
  if (i == 0 || column > 0xFFFFFF || parsed.ec != std::errc() || parsed.ptr != reference.data() + reference.size() ||
      row == 0) {
    return std::nullopt;
  }
  position.row = row - 1;
  position.column = static_cast<std::uint32_t>(column - 1);
  return position;
}

}  // namespace

std::string shortest_digits(double value) {
  // The longest shortest form of a double has 24 characters, so 32 are enough and the result needs
  // no error check.
  std::array<char, 32> text{};
  const auto written = std::to_chars(text.data(), text.data() + text.size(), value);
  return std::string(text.data(), written.ptr);
}

SheetNumberRewriter::SheetNumberRewriter(std::vector<SheetNumber> numbers) : numbers_(std::move(numbers)) {
  // rewrite_cell searches by halving, which needs this order. Positions must be distinct: a second
  // entry for one cell is never counted as rewritten, and the last feed would throw.
  std::sort(numbers_.begin(), numbers_.end(), before);
}

void SheetNumberRewriter::feed(std::string_view piece, bool last, std::string& out) {
  pending_ += piece;
  const std::string_view text = pending_;
  std::size_t at = 0;
  while (true) {
    const std::size_t cell = text.find(kCellStart, at);
    if (cell == std::string_view::npos) {
      // The piece may end inside "<c ".
      const std::size_t held = last ? 0 : std::min(text.size() - at, kCellStart.size() - 1);
      // Up to two characters stay behind, as they may be the start of a cell whose rest comes with
      // the next piece. On the last call nothing is held.
      out.append(text.substr(at, text.size() - at - held));
      at = text.size() - held;
      break;
    }
    out.append(text.substr(at, cell - at));
    at = cell;
    const std::size_t tag_end = text.find('>', cell);
    // The cell is cut off by the piece's end. `at` stands at its start, so the whole cell stays in
    // pending_ and is scanned again with the next piece.
    if (tag_end == std::string_view::npos) break;
    std::size_t cell_end = tag_end + 1;
    // A self-closing cell has no end tag; looking for one would swallow the cell after it.
    if (text[tag_end - 1] != '/') {
      const std::size_t close = text.find(kCellEnd, tag_end);
      if (close == std::string_view::npos) break;
      cell_end = close + kCellEnd.size();
    }
    rewrite_cell(text.substr(cell, cell_end - cell), out);
    at = cell_end;
  }
  // `text` is a view of pending_, so the erase has to wait until the loop is done with it.
  pending_.erase(0, at);
  if (!last) return;
  if (!pending_.empty()) throw XlsxWriteError("工作表数据不完整");
  if (rewritten_ != numbers_.size()) {
    throw XlsxWriteError("工作表中缺少 " + std::to_string(numbers_.size() - rewritten_) + " 个数字单元格");
  }
}

void SheetNumberRewriter::rewrite_cell(std::string_view cell, std::string& out) {
  const std::string_view tag = cell.substr(0, cell.find('>'));
  const auto type = attribute(tag, "t");
  const std::size_t value_start = cell.find(kValueStart, tag.size());
  const std::size_t value_end = cell.find(kValueEnd, tag.size());
  // A cell without a type attribute is a number by the format's default, so it is treated like
  // type "n".
  if ((type && *type != "n") || value_start == std::string_view::npos || value_end == std::string_view::npos) {
    out.append(cell);  // a text, a blank
    return;
  }
  const auto reference = attribute(tag, "r");
  const auto position = reference ? cell_position(*reference) : std::nullopt;
  const auto found = position ? std::lower_bound(numbers_.begin(), numbers_.end(), *position, before) : numbers_.end();
  // lower_bound gives the first entry not before the position, which may belong to a later cell;
  // the second test makes sure it is the same one. A missing or unreadable reference takes the
  // same way out, with `found` at the end and *position never read.
  if (found == numbers_.end() || before(*position, *found)) {
    throw XlsxWriteError("工作表中有未写入的数字单元格 " + std::string(reference.value_or("")));
  }
  // Just the text between the value tags is replaced, so the cell's style and a formula before the
  // value survive.
  out.append(cell.substr(0, value_start + kValueStart.size()));
  out.append(shortest_digits(found->value));
  out.append(cell.substr(value_end));
  ++rewritten_;
}

}  // namespace tabrix::store
