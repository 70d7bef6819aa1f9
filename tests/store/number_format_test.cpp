/*
 * Checks how doubles, texts, JSON and database values become decimals and displayed figures.
 * Formatting through Decimal starts from a double's shortest text and rounds half away from zero,
 * while format_fixed_places rounds the binary value with ties to even; 2.675 at two places
 * therefore gives 2.68 or 2.67. _format_number drops trailing zeros, and _format_fixed pads to the
 * asked places.
 */
#include <gtest/gtest.h>

#include <limits>

#include "store/number_format.h"

namespace tabrix::store {
namespace {

TEST(FormatNumber, DocumentedExamples) {
  EXPECT_EQ(_format_number(2.675, 2), "2.68");  // the double's shortest text, not its binary value
  EXPECT_EQ(_format_number(2.5, 0), "3");
  EXPECT_EQ(_format_number(-2.5, 0), "-3");
  EXPECT_EQ(_format_number("12.30", 2), "12.3");
  EXPECT_EQ(_format_number(100, 2), "100");
  // Unreadable text counts as 0, but null and empty text stay empty, so a missing figure differs
  // from a zero.
  EXPECT_EQ(_format_number("abc", 2), "0");
  EXPECT_EQ(_format_number(Json(), 2), "");
  EXPECT_EQ(_format_number(DbValue(), 2), "");
  EXPECT_EQ(_format_number("", 2), "");
  // The sum's shortest text is 0.30000000000000004, which rounds to 0.30 and then loses its last
  // zero.
  EXPECT_EQ(_format_number(0.1 + 0.2, 2), "0.3");
  EXPECT_EQ(_format_number(2.5, 2), "2.5");  // places are a maximum, not a width
}

TEST(FormatNumber, DisplayDropsTrailingZerosAndNeverUsesExponents) {
  const struct {
    const char* text;
    const char* display;
  } cases[] = {
      {"12.500", "12.5"}, {"100.00", "100"}, {"1E+3", "1000"}, {"0.000", "0"},
      {"1E-7", "0.0000001"}, {"-0.00", "0"}, {"-12.340", "-12.34"}, {"007.50", "7.5"},
  };
  // Only zeros after the point are dropped: 12.500 becomes 12.5, but 100.00 keeps the two before
  // the point.
  for (const auto& c : cases) EXPECT_EQ(_decimal_to_display(_to_decimal(c.text)), c.display) << c.text;
  // A small negative rounded away to nothing shows as 0, not -0.
  EXPECT_EQ(_format_number("-0.001", 2), "0");
}

TEST(FormatNumber, TextMadeInPlaceMatchesTheDecimalsOwnTextAtEveryLength) {
  // One NumberText reused across texts that fit in place and texts too long for it (a
  // 28-digit coefficient beyond 64 bits, exponents far past any amount, 63/64/65 characters).
  const char* const cases[] = {
      "0",      "-0.00",  "5",      "-5",     "12.500", "-0.0012", "1E+3",  "1E-7",   "-1E-7",
      "9999999999999999999999999999",            "-1234567890123456789012345.678",
      "1E+62",  "1E+63",  "1E+64",  "-1E+62",  "1E-61",  "1E-62",   "-1E-62", "1E+100", "-1E-100",
      "123.45", "1E+999", "0.5",
  };
  // Reused on purpose: 123.45 follows the 103 characters of -1E-100, so anything left over from
  // the longer text would show.
  NumberText text;
  for (const char* value : cases) {
    // Dereferenced unchecked, so a text added to the list must be one that Decimal::parse accepts.
    const Decimal decimal = *Decimal::parse(value);
    // Zero is handled apart so that -0.00 expects a plain 0, with no sign or places.
    const std::string expected = decimal.is_zero() ? "0" : decimal.normalized().to_plain_string();
    EXPECT_EQ(text.format(decimal), expected) << value;
  }
  EXPECT_EQ(text.format(*Decimal::parse("2.675"), 2), "2.68");
  EXPECT_EQ(text.format(*Decimal::parse("-0.001"), 2), "0");
  EXPECT_EQ(text.format(*Decimal::parse("1E+65")), "1" + std::string(65, '0'));
  // The 1 is the 63rd digit after the point, so 62 zeros come before it; with sign, 0 and point
  // that makes 66 characters.
  EXPECT_EQ(text.format(*Decimal::parse("-1E-63")), "-0." + std::string(62, '0') + "1");
}

TEST(ShortestDecimalText, WritesFiguresTheWayDataFilesDo) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {12.0, "12.0"},         {0.0, "0.0"},           {-0.0, "-0.0"},       {0.1 + 0.2, "0.30000000000000004"},
      {-0.0011, "-0.0011"},   {0.0001, "0.0001"},     {0.00001, "1e-05"},   {-0.000015, "-1.5e-05"},
      {1e16, "1e+16"},        {1234567890123456.0, "1234567890123456.0"}, {1.5e300, "1.5e+300"},
      {123.456, "123.456"},   {-7.0, "-7.0"},         {5e-324, "5e-324"},
  };
  // Whole values keep a .0, and exponents have at least two digits. The pairs in the table fix
  // where the form changes: 0.0001 is plain but 0.00001 is 1e-05, and 1e16 already has an
  // exponent.
  for (const auto& c : cases) EXPECT_EQ(shortest_decimal_text(c.value), c.text) << c.value;
  // Every text reads back as the same double.
  for (double value : {0.1, 2.675, 1.0 / 3.0, 123456.789, 9.999999999999999e-05}) {
    EXPECT_EQ(std::stod(shortest_decimal_text(value)), value);
  }
}

TEST(FormatFixedPlaces, RoundsTheBinaryValueWithTiesToEven) {
  EXPECT_EQ(format_fixed_places(12.5, 3), "12.500");
  // 2.5 and 3.5 are exact in binary, so both are real ties and go to the even neighbour, 2 and 4.
  EXPECT_EQ(format_fixed_places(2.5, 0), "2");
  EXPECT_EQ(format_fixed_places(3.5, 0), "4");
  EXPECT_EQ(format_fixed_places(2.675, 2), "2.67");  // the double lies just below 2.675
  EXPECT_EQ(format_fixed_places(-1234.5678, 2), "-1234.57");
  EXPECT_EQ(format_fixed_places(std::numeric_limits<double>::quiet_NaN(), 2), "");
}

TEST(FormatNumber, FixedPlacesPadAndRoundHalfAwayFromZero) {
  const struct {
    const char* text;
    int places;
    const char* shown;
  } cases[] = {
      {"5", 2, "5.00"},        {"2.675", 2, "2.68"}, {"12.5", 2, "12.50"}, {"-0.001", 2, "0.00"},
      {"-2.345", 2, "-2.35"},  {"1E+3", 2, "1000.00"}, {"0.125", 0, "0"},  {"1234567.8949", 3, "1234567.895"},
  };
  // -2.345 is a tie at two places and moves away from zero to -2.35. -0.001 rounds to zero and
  // loses its sign but keeps its places.
  for (const auto& c : cases) EXPECT_EQ(_format_fixed(_to_decimal(c.text), c.places), c.shown) << c.text;
}

TEST(ToDecimal, ReadsEveryKindOfValue) {
  EXPECT_EQ(_to_decimal(Json::parse("12.50")).to_string(), "12.5");  // a JSON number is a double
  // A JSON string is read as text, so it keeps the trailing zero that the double above lost.
  EXPECT_EQ(_to_decimal(Json("12.50")).to_string(), "12.50");
  // The largest unsigned 64-bit value fits neither a signed integer nor a double exactly; going
  // through a double would end in 616.
  EXPECT_EQ(_to_decimal(Json(18446744073709551615ull)).to_string(), "18446744073709551615");
  EXPECT_EQ(_to_decimal(Json(-42)).to_string(), "-42");
  // Booleans and arrays are not figures: true gives 0, not 1.
  EXPECT_EQ(_to_decimal(Json(true)).to_string(), "0");
  EXPECT_EQ(_to_decimal(Json::array({1})).to_string(), "0");
  EXPECT_EQ(_to_decimal(DbValue(7)).to_string(), "7");
  EXPECT_EQ(_to_decimal(DbValue(0.1)).to_string(), "0.1");
  EXPECT_EQ(_to_decimal(DbValue(" 3.25 ")).to_string(), "3.25");
  EXPECT_EQ(_to_decimal(std::numeric_limits<double>::quiet_NaN()).to_string(), "0");
  EXPECT_EQ(_to_decimal(std::numeric_limits<double>::infinity()).to_string(), "0");
  // Malformed texts, named non-finite values and an exponent out of range give 0 instead of
  // throwing.
  for (const char* not_a_number : {"NaN", "Infinity", "1e", "--1", "1.2.3", "12abc", ".", "1e99999999999"}) {
    EXPECT_EQ(_to_decimal(not_a_number).to_string(), "0") << not_a_number;
  }
}

TEST(DecimalArithmetic, SumsAreExactWhereDoublesDrift) {
  Decimal total;
  double drift = 0;
  for (int i = 0; i < 1000; ++i) {
    // The double is taken by its shortest text, exactly 0.1, so a thousand of them make exactly
    // 100.
    total += _to_decimal(0.1);
    drift += 0.1;
  }
  EXPECT_EQ(_decimal_to_display(total), "100");
  EXPECT_NE(drift, 100.0);
  // A quotient that does not end is cut to 28 significant digits.
  EXPECT_EQ((Decimal(1) / Decimal(3)).to_string(), "0.3333333333333333333333333333");
  EXPECT_EQ((Decimal(2) / Decimal(3)).round_half_up(2).to_string(), "0.67");
  // A default Decimal is zero, so this divides by zero.
  EXPECT_THROW(Decimal(1) / Decimal(), std::domain_error);
}

}  // namespace
}  // namespace tabrix::store
