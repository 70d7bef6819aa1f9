#pragma once
// Exact decimal numbers for every figure a user sees.
//
// A value is coefficient x 10^exponent with at most 28 significant digits, the
// precision of Python's default decimal context. Results of +, -, * and / are
// exact whenever they fit in 28 digits and are otherwise rounded to 28 digits,
// halves to even (the context's rule); rounding for display is separate and
// rounds halves away from zero (round_half_up). Zero carries no sign.
#include <compare>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tabrix::store {

class Decimal {
 public:
  static constexpr int kPrecision = 28;

  Decimal() = default;  // 0
  explicit Decimal(long long value) : coefficient_(value) {}

  // Python's Decimal(text) for finite numbers: optional blanks, sign, digits with an
  // optional point, optional exponent. More than 28 significant digits are rounded.
  // Empty for anything else (letters, NaN, Infinity, absurd exponents).
  static std::optional<Decimal> parse(std::string_view text);
  // The shortest decimal text that reads back as the same double (2.675 -> 2.675).
  // Empty for NaN and infinities.
  static std::optional<Decimal> from_double(double value);
  static Decimal from_parts(__int128 coefficient, int exponent);

  Decimal operator-() const;
  friend Decimal operator+(const Decimal& a, const Decimal& b);
  friend Decimal operator-(const Decimal& a, const Decimal& b) { return a + (-b); }
  friend Decimal operator*(const Decimal& a, const Decimal& b);
  // Throws std::domain_error on a zero divisor.
  friend Decimal operator/(const Decimal& a, const Decimal& b);
  Decimal& operator+=(const Decimal& other) { return *this = *this + other; }
  Decimal& operator-=(const Decimal& other) { return *this = *this - other; }
  Decimal& operator*=(const Decimal& other) { return *this = *this * other; }
  Decimal& operator/=(const Decimal& other) { return *this = *this / other; }

  friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);
  friend bool operator==(const Decimal& a, const Decimal& b) { return (a <=> b) == 0; }

  bool is_zero() const { return coefficient_ == 0; }
  bool is_negative() const { return coefficient_ < 0; }
  Decimal abs() const { return is_negative() ? -*this : *this; }

  // Rounded to `places` digits after the point, halves away from zero (places may be
  // negative: tens, hundreds...). A value already that coarse is returned unchanged.
  Decimal round_half_up(int places) const;
  // The same value without trailing zeros (12.500 -> 12.5, 100 -> 1E+2, 0.00 -> 0).
  Decimal normalized() const;

  // Positional notation keeping the exponent: 12.50, 1000 for 1E+3, 0.0000001.
  std::string to_plain_string() const;
  // Python's str(): scientific notation when the exponent is positive or the number small.
  std::string to_string() const;
  double to_double() const;

  __int128 coefficient() const { return coefficient_; }
  int exponent() const { return exponent_; }

 private:
  __int128 coefficient_ = 0;  // at most kPrecision digits
  int exponent_ = 0;
};

}  // namespace tabrix::store
