/*
 * Exact decimal arithmetic on whole numbers that carry a fixed scale. Figures are written out as
 * text or JSON numbers and read back to the same whole number, so sums can be formed without
 * floating-point error. Products and ratios go through mul_div_round, where the rounding rule is
 * kept.
 */
#include "standin/fixed_point.h"

#include <cstdlib>

namespace tabrix::standin {

namespace {
std::int64_t power_of_ten(int scale) {
  std::int64_t p = 1;
  for (int i = 0; i < scale; ++i) p *= 10;
  return p;
}
}  // namespace

std::string fixed_text(std::int64_t value, int scale) {
  const std::int64_t unit = power_of_ten(scale);
  const bool negative = value < 0;
  // The sign is taken off first, because -5 at scale 2 has the whole part 0, which could not carry
  // it.
  const auto magnitude = static_cast<std::uint64_t>(negative ? -value : value);
  std::string whole = std::to_string(magnitude / static_cast<std::uint64_t>(unit));
  // Must return before the padding below, where a one-digit fraction at scale 0 would make the pad
  // length wrap around.
  if (scale == 0) return negative ? "-" + whole : whole;
  std::string fraction = std::to_string(magnitude % static_cast<std::uint64_t>(unit));
  // Restores leading zeros lost by to_string: 1205 at scale 2 leaves 5, which must become 05.
  fraction.insert(0, static_cast<size_t>(scale) - fraction.size(), '0');
  return (negative ? "-" : "") + whole + "." + fraction;
}

Json fixed_number(std::int64_t value, int scale) {
  // Whole values stay JSON integers, so 1200 at scale 2 is written as 12 and not 12.0.
  if (value % power_of_ten(scale) == 0) return Json(value / power_of_ten(scale));
  // Correctly rounded division gives the double nearest to the decimal, which the
  // JSON writer prints in its shortest form ("12.34").
  return Json(static_cast<double>(value) / static_cast<double>(power_of_ten(scale)));
}

Json fixed_figure(std::int64_t value, int scale, bool as_text) {
  return as_text ? Json(fixed_text(value, scale)) : fixed_number(value, scale);
}

std::int64_t mul_div_round(std::int64_t value, std::int64_t factor, std::int64_t divisor) {
  if (divisor == 0) return 0;
  // 128 bits, because the product of two 64-bit values can overflow 64.
  __int128 product = static_cast<__int128>(value) * factor;
  const bool negative = (product < 0) != (divisor < 0);
  __int128 num = product < 0 ? -product : product;
  __int128 den = divisor < 0 ? -static_cast<__int128>(divisor) : divisor;
  // Adds half the divisor on magnitudes: 5 / 2 gives (10 + 2) / 4 = 3, and the sign put back
  // afterwards makes -5 / 2 give -3.
  __int128 quotient = (num * 2 + den) / (den * 2);
  return static_cast<std::int64_t>(negative ? -quotient : quotient);
}

std::int64_t ratio_scaled(std::int64_t numerator, std::int64_t denominator, int scale) {
  return mul_div_round(numerator, power_of_ten(scale), denominator);
}

std::int64_t fixed_value_of(const Json& value, int scale) {
  const std::string text = value.is_string() ? value.get<std::string>() : value.is_null() ? "0" : value.dump();
  std::int64_t whole = 0, fraction = 0;
  int digits = 0;
  bool negative = false, after_point = false;
  for (char c : text) {
    if (c == '-') negative = true;
    else if (c == '.') after_point = true;
    else if (c >= '0' && c <= '9') {
      // Digits beyond the scale are dropped, not rounded: "1.239" at scale 2 reads as 123.
      if (!after_point) whole = whole * 10 + (c - '0');
      else if (digits < scale) fraction = fraction * 10 + (c - '0'), ++digits;
    }
  }
  // Fills up short fractions: 12.3 at scale 2 has the fraction 3, which becomes 30 and gives 1230.
  for (; digits < scale; ++digits) fraction *= 10;
  return (negative ? -1 : 1) * (whole * power_of_ten(scale) + fraction);
}

}  // namespace tabrix::standin
