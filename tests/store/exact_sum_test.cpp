// The exact SQL functions: decimal_sum, decimal_div and decimal_compact.
#include "store/exact_sum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "store/database_manager.h"
#include "store/decimal.h"
#include "temp_dir.h"

namespace tabrix::store {
namespace {

using testing::TempDir;

struct ExactSql : ::testing::Test {
  TempDir dir;
  DatabaseManager db{dir / "f.sqlite"};
  // decimal_sum over the values, in the given order, as a decimal (empty for NULL).
  std::optional<Decimal> sum(const std::vector<DbValue>& values) {
    db.execute("CREATE TABLE IF NOT EXISTS v (n INTEGER PRIMARY KEY, x)");
    db.execute("DELETE FROM v");
    for (const auto& value : values) db.execute("INSERT INTO v (x) VALUES (?)", {value});
    const DbValue result = db.query_value("SELECT decimal_sum(x) FROM (SELECT x FROM v ORDER BY n)");
    if (result.is_null()) return std::nullopt;
    return Decimal::parse(result.as_text());
  }
};

TEST_F(ExactSql, SumsEveryKindOfValueExactlyInAnyOrder) {
  const auto d = [](const char* text) { return *Decimal::parse(text); };
  struct Case {
    std::vector<DbValue> values;
    std::optional<Decimal> expected;
  };
  const std::vector<Case> cases = {
      {{0.1, 0.2}, d("0.3")},
      {{1.005, 0.2, -0.005}, d("1.2")},
      {{12.345678901234567, 0.000000000000000001}, d("12.345678901234567001")},  // beyond nine places
      {{"2382.410000000000265", "0.1", 3}, d("2385.510000000000265")},           // sums kept as text
      {{" 12.5 ", "abc", "1.25e-07"}, d("12.500000125")},                        // blanks, no number, exponent
      {{1e-25, 1}, d("1.0000000000000000000000001")},                           // finer than the running units
      {{9007199254740993LL, 1}, d("9007199254740994")},
      {{1e30, -1e30, 0.5}, d("0.5")},
      {{DbValue(), DbValue()}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sum(c.values), c.expected) << describe_params(c.values);
    auto reversed = c.values;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(sum(reversed), c.expected) << describe_params(reversed);
  }
}

// Figures of up to 14 places, and quotients that show 17 significant digits: the sum is the
// sum of their shortest decimals (kept within 28 digits, so the oracle adds without rounding).
TEST_F(ExactSql, RandomFiguresSumAsTheirShortestDecimals) {
  std::mt19937_64 random(5);
  const auto figure = [&](bool quotient) {
    if (quotient) {
      const double m = static_cast<double>(std::uniform_int_distribution<long long>(1000, 30000000)(random));
      return m / std::pow(10.0, std::uniform_int_distribution<int>(0, 4)(random)) / 7.0;
    }
    const double m = static_cast<double>(std::uniform_int_distribution<long long>(-1000000000, 1000000000)(random));
    return m / std::pow(10.0, std::uniform_int_distribution<int>(0, 14)(random));
  };
  for (const bool quotients : {false, true}) {
    std::vector<DbValue> values;
    Decimal expected;
    for (int i = 0; i < 1000; ++i) {
      const double value = figure(quotients);
      values.emplace_back(value);
      expected += *Decimal::from_double(value);
    }
    EXPECT_EQ(sum(values), expected) << (quotients ? "quotients" : "figures");
  }
}

// Sums whose trailing zeros reach or pass the running units' eighteen places, and coefficients
// on both sides of 64 bits: the text keeps every digit and no more zeros than the value has.
TEST_F(ExactSql, SumTextsAroundTheUnitAndSixtyFourBitEdges) {
  struct Case {
    std::vector<DbValue> values;
    const char* text;
  };
  const std::vector<Case> cases = {
      {{0.5, 0.5}, "1"},
      {{-0.25, -0.75}, "-1"},
      {{"0.000000000000000001", 2}, "2.000000000000000001"},
      {{"-0.000000000000000001"}, "-0.000000000000000001"},
      {{1200, 34}, "1234"},
      {{0.1, 0.02, -0.12}, "0"},
      {{"18446744073709551615"}, "18446744073709551615"},  // 2^64 - 1
      {{"18446744073709551616"}, "18446744073709551616"},  // 2^64
      {{"9223372036854775807"}, "9223372036854775807"},
      {{"-92233720368547758080"}, "-92233720368547758080"},
      {{"1234567890123456789012.25"}, "1234567890123456789012.25"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(db.query_value("SELECT decimal_sum(x) FROM (SELECT ? AS x UNION ALL SELECT ? UNION ALL SELECT ?)",
                             {c.values[0], c.values.size() > 1 ? c.values[1] : DbValue(),
                              c.values.size() > 2 ? c.values[2] : DbValue()})
                  .as_text(),
              c.text)
        << describe_params(c.values);
  }
  for (const auto& [text, normal] : std::vector<std::pair<const char*, const char*>>{
           {"123000", "1.23E+5"},
           {"-9223372036854775808", "-9223372036854775808"},
           {"92233720368547758070", "9.223372036854775807E+19"},
           {"184467440737095516160", "1.8446744073709551616E+20"},
           {"0.001200", "0.0012"}}) {
    EXPECT_EQ(Decimal::parse(text)->normalized().to_string(), normal) << text;
  }
}

TEST_F(ExactSql, DivideAndCompactKeepEveryDigit) {
  EXPECT_EQ(db.query_value("SELECT decimal_div(1, 3)").as_text(), "0.3333333333333333333333333333");
  EXPECT_EQ(db.query_value("SELECT decimal_div('0.3', 0.1)").as_text(), "3");
  EXPECT_TRUE(db.query_value("SELECT decimal_div(1, 0)").is_null());
  EXPECT_TRUE(db.query_value("SELECT decimal_div(NULL, 2)").is_null());

  // A sum that a double holds as its shortest text becomes that double; any other stays text.
  EXPECT_TRUE(db.query_value("SELECT decimal_compact('1234.56')").is_real());
  EXPECT_TRUE(db.query_value("SELECT decimal_compact('0.1')").is_real());
  EXPECT_TRUE(db.query_value("SELECT decimal_compact('12345678901234567.891')").is_text());
  EXPECT_TRUE(db.query_value("SELECT decimal_compact('0.30000000000000001')").is_text());
  for (const char* sum : {"1234.56", "0.1", "-7.005", "12345678901234567.891", "0.30000000000000001"}) {
    EXPECT_EQ(*Decimal::parse(db.query_value("SELECT decimal_sum(decimal_compact(?))", {sum}).as_text()),
              *Decimal::parse(sum))
        << sum;
  }
}

}  // namespace
}  // namespace tabrix::store
