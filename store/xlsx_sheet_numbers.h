#pragma once
// libxlsxwriter prints every number of a sheet with 16 significant digits, so the figure
// 8730.78 lands in the file as 8730.780000000001: a neighbour of the double meant, which a
// spreadsheet shows the same but does not find equal to 8730.78. SheetNumberRewriter puts
// the shortest digits that read back as the intended double into each number cell of the
// sheet XML, fed through it a piece at a time.
//
//   SheetNumberRewriter rewriter({{2, 1, 8730.78}});  // B3
//   rewriter.feed(piece, /*last=*/false, out); ... rewriter.feed({}, /*last=*/true, out);
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tabrix::store {

// A number cell the workbook holds; row and column count from 0.
struct SheetNumber {
  std::uint32_t row = 0;
  std::uint32_t column = 0;
  double value = 0;
};

// The shortest text that reads back as `value` ("8730.78", "0.0069", "1e-07").
std::string shortest_digits(double value);

class SheetNumberRewriter {
 public:
  // `numbers` in row order, columns in order within a row: the order cells are written in.
  explicit SheetNumberRewriter(std::vector<SheetNumber> numbers);

  // Appends the rewritten XML of `piece` to `out`, holding back a cell cut by the piece's end.
  // Throws XlsxWriteError for a number cell it was not given, and at the end when a cell it
  // was given never came or the XML ends inside a cell.
  void feed(std::string_view piece, bool last, std::string& out);

 private:
  void rewrite_cell(std::string_view cell, std::string& out);

  std::vector<SheetNumber> numbers_;
  std::size_t rewritten_ = 0;
  std::string pending_;
};

}  // namespace tabrix::store
