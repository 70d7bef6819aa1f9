/*
 * Does decimal arithmetic on a signed 128-bit coefficient and a power-of-ten exponent, with
 * 128-bit intermediates that let rounding see the digits it is about to drop. Text and doubles
 * enter through parse, which cuts them to 28 digits. Addition and division pass results that may
 * be too long to fit_precision, while multiplication rounds its two-part product itself.
 * Subtraction and comparison are built on addition, so a change there reaches them too. The
 * scaling steps count on coefficients of 28 digits or fewer.
 */
#include "store/decimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace tabrix::store {
namespace {

using u128 = unsigned __int128;

// Exponents beyond Python's default context limits are not numbers we accept.
constexpr int kMaxAdjusted = 999999;

// The last entry, 10^38, is the largest power of ten that an unsigned 128-bit integer holds; one
// more would wrap around.
constexpr std::array<u128, 39> make_powers() {
  std::array<u128, 39> powers{};
  powers[0] = 1;
  for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
  return powers;
}
constexpr std::array<u128, 39> kPow10 = make_powers();

int digit_count(u128 value) {
  int digits = 1;
  while (digits < 39 && value >= kPow10[digits]) ++digits;
  return digits;
}

// Adds 1 before negating and again after, because the most negative __int128 has no positive
// counterpart: -5 becomes 4, then 5.
u128 magnitude(__int128 value) { return value < 0 ? u128(-(value + 1)) + 1 : u128(value); }

Decimal make(bool negative, u128 magnitude_value, int exponent) {
  const auto signed_value = static_cast<__int128>(magnitude_value);
  return Decimal::from_parts(negative ? -signed_value : signed_value, exponent);
}

// Rounds an exact result to the context precision, halves to even, as Python's
// arithmetic does. The caller keeps value below 10^38.
Decimal fit_precision(bool negative, u128 value, int exponent) {
  const int digits = digit_count(value);
  if (digits <= Decimal::kPrecision) return make(negative, value, exponent);
  const int drop = digits - Decimal::kPrecision;
  u128 kept = value / kPow10[drop];
  const u128 rest = value % kPow10[drop];
  const u128 half = kPow10[drop] / 2;
  // With 29 digits, drop is 1 and half is 5: a value ending in 25 keeps the 2, one ending in 35
  // goes up to 4, and one ending in 26 goes up to 3.
  if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
  exponent += drop;
  // Rounding up 28 nines gives 10^28, which has 29 digits; 10^27 with the exponent one higher is
  // the same value in 28.
  if (kept == kPow10[Decimal::kPrecision]) {
    kept = kPow10[Decimal::kPrecision - 1];
    ++exponent;
  }
  return make(negative, kept, exponent);
}

std::string digits_text(u128 value) {
  if (value <= u128(UINT64_MAX)) {  // nearly every figure: native 64-bit division
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<unsigned long long>(value)).ptr;
    return std::string(buffer, end);
  }
  std::string text;
  do {
    text.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  } while (value != 0);
  std::reverse(text.begin(), text.end());
  return text;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// Takes the parts as given, without rounding or a range check, so the caller has to keep the
// coefficient within 28 digits.
Decimal Decimal::from_parts(__int128 coefficient, int exponent) {
  Decimal result;
  result.coefficient_ = coefficient;
  result.exponent_ = exponent;
  return result;
}

std::optional<Decimal> Decimal::parse(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  std::size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';

  u128 leading = 0;        // the first kPrecision significant digits
  int significant = 0;     // significant digits seen (leading zeros dropped)
  std::string surplus;     // digits past kPrecision, rare
  long long fraction_digits = 0;
  bool any_digit = false;
  bool in_fraction = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '.' && !in_fraction) {
      in_fraction = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    any_digit = true;
    if (in_fraction) ++fraction_digits;
    // Leading zeros take no room in the 28 digits, but those after the point are already counted
    // in fraction_digits: 0.005 becomes 5 with exponent -3.
    if (significant == 0 && c == '0') continue;
    if (significant < kPrecision) {
      leading = leading * 10 + u128(c - '0');
    } else {
      surplus.push_back(c);
    }
    ++significant;
  }
  if (!any_digit) return std::nullopt;

  long long exponent_value = 0;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    bool exponent_negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) exponent_negative = text[pos++] == '-';
    const std::size_t start = pos;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
      exponent_value = exponent_value * 10 + (text[pos] - '0');
      // Stops while the number is still small, so a long run of exponent digits cannot overflow.
      // The exact range is checked at the end, once the fraction digits are taken off.
      if (exponent_value > 10LL * kMaxAdjusted) return std::nullopt;
    }
    if (pos == start) return std::nullopt;
    if (exponent_negative) exponent_value = -exponent_value;
  }
  if (pos != text.size()) return std::nullopt;

  long long exponent = exponent_value - fraction_digits;
  u128 coefficient = leading;
  if (!surplus.empty()) {
    // Round the surplus digits half to even, like Python's unary plus would.
    const char first_dropped = surplus[0];
    const bool rest_nonzero = surplus.find_first_not_of('0', 1) != std::string::npos;
    if (first_dropped > '5' || (first_dropped == '5' && (rest_nonzero || (coefficient & 1) != 0))) ++coefficient;
    exponent += static_cast<long long>(surplus.size());
    if (coefficient == kPow10[kPrecision]) {
      coefficient = kPow10[kPrecision - 1];
      ++exponent;
    }
  }
  // The range check goes by the place of the leading digit, not by the exponent alone: 1234 with
  // exponent -2 has adjusted 1. A zero is judged by its exponent.
  const long long adjusted = exponent + (coefficient == 0 ? 0 : digit_count(coefficient) - 1);
  if (adjusted > kMaxAdjusted || adjusted < -kMaxAdjusted - kPrecision) return std::nullopt;
  return make(negative && coefficient != 0, coefficient, static_cast<int>(exponent));
}

std::optional<Decimal> Decimal::from_double(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general);
  return parse(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

Decimal Decimal::operator-() const { return from_parts(-coefficient_, exponent_); }

Decimal operator+(const Decimal& a, const Decimal& b) {
  // Exponents at most 10 apart: the exact sum fits in 128 bits, then rounds like any result.
  if (const int gap = a.exponent_ - b.exponent_; gap >= -10 && gap <= 10) {
    // Both operands are brought to the smaller exponent: 1.5 + 0.25 becomes 150 + 25 with exponent
    // -2, giving 1.75. Scaling by 10^10 takes a 28-digit coefficient to 38 digits, which a signed
    // 128-bit integer still holds.
    const int exponent = std::min(a.exponent_, b.exponent_);
    const __int128 sum = a.coefficient_ * static_cast<__int128>(kPow10[a.exponent_ - exponent]) +
                         b.coefficient_ * static_cast<__int128>(kPow10[b.exponent_ - exponent]);
    const u128 size = magnitude(sum);
    if (size < kPow10[Decimal::kPrecision]) return Decimal::from_parts(sum, exponent);
    return fit_precision(sum < 0, size, exponent);
  }
  if (a.is_zero() || b.is_zero()) {
    // The exact sum is the other operand at the smaller exponent, as far as 28 digits allow.
    const Decimal& other = a.is_zero() ? b : a;
    const int target = std::min(a.exponent_, b.exponent_);
    if (other.is_zero() || other.exponent_ <= target) return Decimal::from_parts(other.coefficient_, target);
    // Pads the other operand with zeros toward the smaller exponent until its 28 digits are full:
    // 0E-40 + 1 has room for 27 zeros, so the result is 10^27 with exponent -27.
    const int room = Decimal::kPrecision - digit_count(magnitude(other.coefficient_));
    const int shift = std::min(other.exponent_ - target, room);
    return Decimal::from_parts(other.coefficient_ * static_cast<__int128>(kPow10[shift]), other.exponent_ - shift);
  }
  auto adjusted = [](const Decimal& d) { return d.exponent_ + digit_count(magnitude(d.coefficient_)) - 1; };
  const Decimal& x = adjusted(a) >= adjusted(b) ? a : b;  // the one with the higher leading digit
  const Decimal& y = &x == &a ? b : a;
  // Digits of y more than 36 places below x's leading digit cannot change a 28-digit
  // result except through rounding, so they collapse into one sticky digit.
  const int work = adjusted(x) - 35;
  __int128 x_scaled = 0;
  __int128 y_scaled = 0;
  int exponent = 0;
  if (y.exponent_ >= work) {
    exponent = std::min(x.exponent_, y.exponent_);
    x_scaled = x.coefficient_ * static_cast<__int128>(kPow10[x.exponent_ - exponent]);
    y_scaled = y.coefficient_ * static_cast<__int128>(kPow10[y.exponent_ - exponent]);
  } else {
    exponent = work - 1;
    x_scaled = x.coefficient_ * static_cast<__int128>(kPow10[x.exponent_ - exponent]);
    const u128 y_magnitude = magnitude(y.coefficient_);
    const int drop = work - y.exponent_;
    // y keeps its digits down to the cut, plus a last digit that is 1 if something nonzero was cut
    // off. That 1 lets fit_precision tell just above half from exactly half. A drop of 39 or more
    // is past the end of the power table and the digits of y, so just the sticky digit remains.
    const u128 kept = drop >= 39 ? 0 : y_magnitude / kPow10[drop];
    const bool sticky = drop >= 39 ? true : y_magnitude % kPow10[drop] != 0;
    const auto truncated = static_cast<__int128>(kept * 10 + (sticky ? 1 : 0));
    y_scaled = y.is_negative() ? -truncated : truncated;
  }
  const __int128 sum = x_scaled + y_scaled;
  return fit_precision(sum < 0, magnitude(sum), exponent);
}

Decimal operator*(const Decimal& a, const Decimal& b) {
  const bool negative = a.is_negative() != b.is_negative();
  const int exponent = a.exponent_ + b.exponent_;
  if (a.is_zero() || b.is_zero()) return Decimal::from_parts(0, exponent);
  // Both magnitudes are below 10^28: split each at 10^14 so the 56-digit product is
  // held as high * 10^28 + low without overflow.
  const u128 x = magnitude(a.coefficient_);
  const u128 y = magnitude(b.coefficient_);
  const u128 x_high = x / kPow10[14], x_low = x % kPow10[14];
  const u128 y_high = y / kPow10[14], y_low = y % kPow10[14];
  // The cross terms carry weight 10^14, so their lower 14 digits go into low and the rest into
  // high. The four partial products are below 10^28, which leaves the sums ample room in 128 bits.
  const u128 middle = x_high * y_low + x_low * y_high;
  u128 low = x_low * y_low + (middle % kPow10[14]) * kPow10[14];
  u128 high = x_high * y_high + middle / kPow10[14] + low / kPow10[28];
  low %= kPow10[28];
  if (high == 0) return fit_precision(negative, low, exponent);
  const int drop = digit_count(high);  // the product has drop + 28 digits
  // Takes the top 28 digits of the product: if high has 3 digits, 25 from low follow them, and the
  // last 3 of low decide the rounding.
  u128 kept = high * kPow10[28 - drop] + low / kPow10[drop];
  const u128 rest = low % kPow10[drop];
  const u128 half = kPow10[drop] / 2;
  if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
  int result_exponent = exponent + drop;
  if (kept == kPow10[28]) {
    kept = kPow10[27];
    ++result_exponent;
  }
  return make(negative, kept, result_exponent);
}

Decimal operator/(const Decimal& a, const Decimal& b) {
  if (b.is_zero()) throw std::domain_error("division by zero");
  const bool negative = a.is_negative() != b.is_negative();
  if (a.is_zero()) return Decimal::from_parts(0, a.exponent_ - b.exponent_);
  // Python's algorithm: a quotient of precision + 1 digits, a sticky last digit
  // when inexact, the ideal exponent when exact; then round to the precision.
  const u128 x = magnitude(a.coefficient_);
  const u128 y = magnitude(b.coefficient_);
  // Scales the quotient to 29 or 30 digits whatever the operands' lengths, leaving at least one
  // digit for rounding. For 1 / 4 the shift is 29.
  const int shift = digit_count(y) - digit_count(x) + Decimal::kPrecision + 1;
  int exponent = a.exponent_ - b.exponent_ - shift;
  u128 quotient = x / y;
  u128 remainder = x % y;
  for (int i = 0; i < shift; ++i) {
    remainder *= 10;
    quotient = quotient * 10 + remainder / y;
    remainder %= y;
  }
  if (remainder != 0) {
    // A last digit of 0 or 5 could pass for an exact result or an exact half, so it is raised to 1
    // or 6; other digits already round correctly.
    if (quotient % 5 == 0) ++quotient;
  } else {
    const int ideal = a.exponent_ - b.exponent_;
    // 1 / 4 gives 25 followed by 27 zeros with exponent -29, and dropping the zeros leaves 25 with
    // exponent -2. Stopping at the ideal exponent keeps 100 / 1 at 100 instead of 1E+2.
    while (exponent < ideal && quotient % 10 == 0) {
      quotient /= 10;
      ++exponent;
    }
  }
  return fit_precision(negative, quotient, exponent);
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
  const Decimal difference = a - b;  // rounding never changes the sign of a difference
  if (difference.is_zero()) return std::strong_ordering::equal;
  return difference.is_negative() ? std::strong_ordering::less : std::strong_ordering::greater;
}

Decimal Decimal::round_half_up(int places) const {
  const int target = -places;
  if (exponent_ >= target) {
    // A zero takes on the requested places, so 0 rounded to 2 places prints as 0.00, while 1E+3
    // stays as it is.
    if (is_zero()) return from_parts(0, target);
    return *this;
  }
  const int drop = target - exponent_;
  const u128 value = magnitude(coefficient_);
  // With more places dropped than there are digits, the value is below a tenth of the last place
  // kept. Returning here also keeps drop inside the power table.
  if (drop > digit_count(value)) return from_parts(0, target);
  u128 kept = value / kPow10[drop];
  const u128 rest = value % kPow10[drop];
  // For -2.675 to 2 places, drop is 1, kept is 267 and rest is 5, so kept becomes 268 and the
  // result is -2.68.
  if (rest >= kPow10[drop] / 2) ++kept;  // halves away from zero
  return make(is_negative(), kept, target);
}

Decimal Decimal::normalized() const {
  // Zero has to leave here, because the loops below divide until a nonzero last digit turns up and
  // would not end.
  if (is_zero()) return Decimal();
  __int128 coefficient = coefficient_;
  int exponent = exponent_;
  if (coefficient >= INT64_MIN && coefficient <= INT64_MAX) {  // 64-bit division is far cheaper
    auto small = static_cast<long long>(coefficient);
    while (small % 10 == 0) {
      small /= 10;
      ++exponent;
    }
    return from_parts(small, exponent);
  }
  while (coefficient % 10 == 0) {
    coefficient /= 10;
    ++exponent;
  }
  return from_parts(coefficient, exponent);
}

std::string Decimal::to_plain_string() const {
  std::string digits = digits_text(magnitude(coefficient_));
  std::string text = is_negative() ? "-" : "";
  if (exponent_ >= 0) {
    if (is_zero()) return "0";
    return text + digits + std::string(static_cast<std::size_t>(exponent_), '0');
  }
  const auto fraction = static_cast<std::size_t>(-exponent_);
  // Pads so that at least one digit stands before the point: 5 with exponent -3 becomes 0005, then
  // 0.005.
  if (digits.size() <= fraction) digits.insert(0, fraction - digits.size() + 1, '0');
  digits.insert(digits.size() - fraction, 1, '.');
  return text + digits;
}

std::string Decimal::to_string() const {
  const std::string digits = digits_text(magnitude(coefficient_));
  const int adjusted = exponent_ + static_cast<int>(digits.size()) - 1;
  // Plain notation reaches down to 0.000001, where adjusted is -6; 0.0000001 comes out as 1E-7,
  // and 1 with exponent 3 as 1E+3.
  if (exponent_ <= 0 && adjusted >= -6) return to_plain_string();
  std::string text = is_negative() ? "-" : "";
  text += digits.substr(0, 1);
  if (digits.size() > 1) text += "." + digits.substr(1);
  text += adjusted >= 0 ? "E+" : "E-";
  text += std::to_string(std::abs(adjusted));
  return text;
}

double Decimal::to_double() const { return std::strtod(to_string().c_str(), nullptr); }

}  // namespace tabrix::store
