// The Decimal type and the number functions against results computed once with
// Python's decimal module (fixtures/generate_decimal_cases.py).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "store/decimal.h"
#include "store/number_format.h"
#include "test_paths.h"

namespace tabrix::store {
namespace {

// Empty parts in the middle are kept, but getline yields nothing after a trailing separator:
// "a,b," gives two parts, not three.
std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(line);
  for (std::string part; std::getline(stream, part, separator);) parts.push_back(part);
  return parts;
}

// A text that does not parse is recorded as a failure and replaced by a default Decimal, so the
// loop goes on with the remaining cases.
Decimal parsed(const std::string& text) {
  auto value = Decimal::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(Decimal());
}

std::optional<int> places_of(const std::string& text) {
  if (text == "-") return std::nullopt;
  return std::stoi(text);
}

// Each line holds a kind, its operands and, last, the expected text. Results are compared as text,
// so 1.0 and 1 count as different.
TEST(DecimalOracle, EveryCaseMatchesPythonDecimal) {
  std::ifstream file(tabrix::testing::source_dir() / "tests/store/fixtures/decimal_cases.tsv");
  ASSERT_TRUE(file.is_open());
  int checked = 0;
  int failures = 0;
  for (std::string line; std::getline(file, line);) {
    const auto f = split(line, '\t');
    ASSERT_GE(f.size(), 3u) << line;
    const std::string& kind = f[0];
    std::string actual;
    if (kind == "parse") {
      actual = parsed(f[1]).to_string();
    } else if (kind == "add") {
      actual = (parsed(f[1]) + parsed(f[2])).to_string();
    } else if (kind == "sub") {
      actual = (parsed(f[1]) - parsed(f[2])).to_string();
    } else if (kind == "mul") {
      actual = (parsed(f[1]) * parsed(f[2])).to_string();
    } else if (kind == "div") {
      actual = (parsed(f[1]) / parsed(f[2])).to_string();
    } else if (kind == "cmp") {
      const auto order = parsed(f[1]) <=> parsed(f[2]);
      actual = order < 0 ? "-1" : (order > 0 ? "1" : "0");
    } else if (kind == "sum") {
      Decimal total;
      for (const auto& value : split(f[1], ' ')) total += parsed(value);
      actual = total.to_string();
    } else if (kind == "fmt") {
      actual = _format_number(f[1], places_of(f[2]));
    } else if (kind == "dbl") {
      // The text becomes a double first, so this kind checks the formatting of binary values,
      // while "fmt" passes the decimal text itself.
      actual = _format_number(std::strtod(f[1].c_str(), nullptr), places_of(f[2]));
    } else {
      FAIL() << "unknown case kind " << kind;
    }
    const std::string& expected = f.back();
    // Only the first 20 mismatches are printed, but the count goes on and is checked after the
    // loop.
    if (actual != expected && ++failures <= 20) ADD_FAILURE() << line << "\n  got " << actual;
    ++checked;
  }
  EXPECT_EQ(failures, 0);
  // Keeps an empty or truncated case file from passing as a success.
  EXPECT_GT(checked, 5000);
}

}  // namespace
}  // namespace tabrix::store
