/*
 * Turns stored values into decimals and decimals into display text. The _to_decimal overloads
 * bring JSON, database, text and floating values to one Decimal, with zero for what cannot be read
 * as a number. The _format_number overloads for JSON, database and text input answer absent or
 * empty values with empty text before that fallback can turn them into "0". Decimal output is then
 * laid out by NumberText::format, while the last two functions work on the double itself and never
 * pass through Decimal.
 */
#include "store/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>

namespace tabrix::store {

Decimal _to_decimal(const Decimal& value) { return value; }

Decimal _to_decimal(std::string_view text) { return Decimal::parse(text).value_or(Decimal()); }

Decimal _to_decimal(double value) { return Decimal::from_double(value).value_or(Decimal()); }

Decimal _to_decimal(const Json& value) {
  switch (value.type()) {
    case Json::value_t::number_integer:
      return Decimal(value.get<long long>());
    case Json::value_t::number_unsigned:
      // Goes through 128 bits because an unsigned value above the long long maximum would turn
      // negative in the constructor used for signed integers.
      return Decimal::from_parts(static_cast<__int128>(value.get<unsigned long long>()), 0);
    case Json::value_t::number_float:
      return _to_decimal(value.get<double>());
    case Json::value_t::string:
      return _to_decimal(value.get_ref<const std::string&>());
    default:  // null, booleans, arrays and objects are not figures
      return Decimal();
  }
}

Decimal _to_decimal(const DbValue& value) {
  const auto& storage = value.storage();
  if (const auto* integer = std::get_if<long long>(&storage)) return Decimal(*integer);
  if (const auto* real = std::get_if<double>(&storage)) return _to_decimal(*real);
  if (const auto* text = std::get_if<std::string>(&storage)) return _to_decimal(*text);
  return Decimal();
}

// The returned view points into this object, either at chars_ or at long_text_, so the helpers
// below that use a temporary NumberText copy the result into a string within the same expression.
std::string_view NumberText::format(const Decimal& value, std::optional<int> decimal_places) {
  const Decimal shown = (decimal_places ? value.round_half_up(*decimal_places) : value).normalized();
  // Leaving here also drops the sign of a negative value rounded to zero: -0.001 with 2 places
  // gives "0", not "-0".
  if (shown.is_zero()) return "0";
  // The coefficient's digits (at most 28: no trailing zeros once normalized) ...
  char digits[40];
  auto magnitude = static_cast<unsigned __int128>(shown.is_negative() ? -shown.coefficient() : shown.coefficient());
  std::size_t count = 0;
  // to_chars handles what fits in 64 bits; a larger coefficient is peeled off from its lowest
  // digit, so its digits come out reversed and are turned round afterwards.
  if (magnitude <= UINT64_MAX) {
    count = static_cast<std::size_t>(
        std::to_chars(digits, digits + sizeof digits, static_cast<unsigned long long>(magnitude)).ptr - digits);
  } else {
    char reversed[40];
    while (magnitude != 0) {
      reversed[count++] = static_cast<char>('0' + static_cast<int>(magnitude % 10));
      magnitude /= 10;
    }
    std::reverse_copy(reversed, reversed + count, digits);
  }
  // ... then zeros after them (a positive exponent), or a point among them or before them.
  const long long exponent = shown.exponent();
  // 12.5 is coefficient 125 with exponent -1: count 3, fraction 1, whole 2, length 4. For 0.005,
  // coefficient 5 with exponent -3, whole is -2 and length is 2 + 3 = 5.
  const long long fraction = exponent < 0 ? -exponent : 0;
  const long long whole = static_cast<long long>(count) - fraction;  // digits before the point
  const long long length = (shown.is_negative() ? 1 : 0) +
                           (exponent >= 0 ? static_cast<long long>(count) + exponent
                                          : (whole > 0 ? static_cast<long long>(count) + 1 : 2 + fraction));
  // The length is known before anything is written, so the unchecked copies below cannot run past
  // chars_.
  if (length > static_cast<long long>(sizeof chars_)) {
    long_text_ = shown.to_plain_string();
    return long_text_;
  }
  char* out = chars_;
  if (shown.is_negative()) *out++ = '-';
  if (exponent >= 0) {
    out = std::copy(digits, digits + count, out);
    out = std::fill_n(out, exponent, '0');
  } else if (whole > 0) {
    out = std::copy(digits, digits + whole, out);
    *out++ = '.';
    out = std::copy(digits + whole, digits + count, out);
  } else {
    *out++ = '0';
    *out++ = '.';
    // A whole of -2, as in 0.005, means two zeros between the point and the first digit.
    out = std::fill_n(out, -whole, '0');
    out = std::copy(digits, digits + count, out);
  }
  return std::string_view(chars_, static_cast<std::size_t>(out - chars_));
}

std::string _decimal_to_display(const Decimal& value) { return std::string(NumberText().format(value)); }

std::string _format_number(const Decimal& value, std::optional<int> decimal_places) {
  return std::string(NumberText().format(value, decimal_places));
}

// The display text has lost its trailing zeros, so they are put back here: 5 with 2 places becomes
// "5", then "5.", then "5.00".
std::string _format_fixed(const Decimal& value, int places) {
  std::string text = _decimal_to_display(value.round_half_up(places));
  if (places <= 0) return text;
  auto point = text.find('.');
  if (point == std::string::npos) {
    point = text.size();
    text += '.';
  }
  const std::size_t digits = text.size() - point - 1;
  if (digits < static_cast<std::size_t>(places)) text.append(static_cast<std::size_t>(places) - digits, '0');
  return text;
}

std::string _format_number(const Json& value, std::optional<int> decimal_places) {
  // Must come before _to_decimal, which would make absent values indistinguishable from a real 0.
  if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty())) return {};
  return _format_number(_to_decimal(value), decimal_places);
}

std::string _format_number(const DbValue& value, std::optional<int> decimal_places) {
  if (value.is_null() || (value.is_text() && std::get<std::string>(value.storage()).empty())) return {};
  return _format_number(_to_decimal(value), decimal_places);
}

std::string _format_number(std::string_view text, std::optional<int> decimal_places) {
  if (text.empty()) return {};
  return _format_number(_to_decimal(text), decimal_places);
}

std::string _format_number(double value, std::optional<int> decimal_places) {
  return _format_number(_to_decimal(value), decimal_places);
}

std::string format_fixed_places(double value, int places) {
  if (!std::isfinite(value)) return {};
  if (places < 0) places = 0;
  char buffer[400];
  const int length = std::snprintf(buffer, sizeof buffer, "%.*f", places, value);
  // snprintf returns the length it needed, so text that does not fit gives an empty result instead
  // of cut-off digits.
  if (length < 0 || length >= static_cast<int>(sizeof buffer)) return {};
  return std::string(buffer, static_cast<std::size_t>(length));
}

std::string shortest_decimal_text(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The shortest round-trip digits in scientific form: "-1.2345e+03".
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string scientific(buffer, result.ptr);
  const std::size_t e = scientific.find('e');
  std::string mantissa = scientific.substr(0, e);
  const int exponent = std::atoi(scientific.c_str() + e + 1);
  // The sign is set aside as a character, not by comparing with zero, so negative zero keeps it
  // and ends as "-0.0".
  const bool negative = mantissa.front() == '-';
  if (negative) mantissa.erase(0, 1);
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  // 1234.5 arrives as "1.2345e+03": digits 12345, exponent 3, point 4, hence "1234.5".
  const int point = exponent + 1;  // digits before the decimal point
  std::string text;
  // 0.0001 has exponent -4 and point -3, so it stays positional; 0.00001 has point -4 and takes an
  // exponent, as does 1e16 with point 17.
  if (point <= -4 || point > 16) {
    text = digits.substr(0, 1);
    if (digits.size() > 1) text += "." + digits.substr(1);
    char exp_text[16];
    std::snprintf(exp_text, sizeof exp_text, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    text += exp_text;
  } else if (point <= 0) {
    text = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    // The digits run out before the point, so zeros fill the gap: 1200 has digits "12" and point
    // 4, giving "1200.0".
    text = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
  } else {
    text = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
  return negative ? "-" + text : text;
}

}  // namespace tabrix::store
