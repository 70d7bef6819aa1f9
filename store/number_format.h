#pragma once
// The number functions every report service uses to turn stored numbers into
// display texts. Computation stays in Decimal; rounding happens only in
// _format_number, halves away from zero.
#include <concepts>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "store/db_value.h"
#include "store/decimal.h"

namespace tabrix::store {

// Any value as an exact decimal: absent (JSON null, NULL) and empty text give 0;
// numbers and numeric texts keep their digits (the double nearest 2.675 gives
// 2.675, the text "12.50" gives 12.50); anything that is not a number gives 0.
Decimal _to_decimal(const Decimal& value);
Decimal _to_decimal(const Json& value);
Decimal _to_decimal(const DbValue& value);
Decimal _to_decimal(std::string_view text);
inline Decimal _to_decimal(const std::string& text) { return _to_decimal(std::string_view(text)); }
inline Decimal _to_decimal(const char* text) { return _to_decimal(std::string_view(text)); }
Decimal _to_decimal(double value);
template <std::integral T>
  requires(!std::same_as<T, bool>)
Decimal _to_decimal(T value) {
  return Decimal(static_cast<long long>(value));
}

// Plain positional text without trailing zeros: 12.500 -> "12.5", 1E+3 -> "1000",
// 1E-7 -> "0.0000001", 0.000 -> "0". A negative value that is zero shows as "0".
std::string _decimal_to_display(const Decimal& value);

// _format_number's text of a Decimal made in place, for results of many figures: no
// allocation unless the text is longer than any amount (an absurd exponent).
//   NumberText text;
//   for (...) row.add(text.format(figure, places));
class NumberText {
 public:
  // The same text as _format_number(value, decimal_places), valid until the next call.
  std::string_view format(const Decimal& value, std::optional<int> decimal_places = std::nullopt);

 private:
  char chars_[64];
  std::string long_text_;
};

// Absent values (JSON null, NULL, empty text) give the empty text. Otherwise the
// value through _to_decimal, rounded to decimal_places when given (halves away
// from zero), through _decimal_to_display: the places are a maximum, 2.5 stays "2.5".
std::string _format_number(const Decimal& value, std::optional<int> decimal_places = std::nullopt);
std::string _format_number(const Json& value, std::optional<int> decimal_places = std::nullopt);
std::string _format_number(const DbValue& value, std::optional<int> decimal_places = std::nullopt);
std::string _format_number(std::string_view text, std::optional<int> decimal_places = std::nullopt);
inline std::string _format_number(const std::string& text, std::optional<int> decimal_places = std::nullopt) {
  return _format_number(std::string_view(text), decimal_places);
}
inline std::string _format_number(const char* text, std::optional<int> decimal_places = std::nullopt) {
  return _format_number(std::string_view(text), decimal_places);
}
std::string _format_number(double value, std::optional<int> decimal_places = std::nullopt);
template <std::integral T>
  requires(!std::same_as<T, bool>)
std::string _format_number(T value, std::optional<int> decimal_places = std::nullopt) {
  return _format_number(_to_decimal(value), decimal_places);
}

// A double in fixed-point notation with exactly `places` digits after the point, rounded from
// the double's exact binary value with ties to even, as printf("%.*f") does: 2.5 with 0 places
// gives "2", 3.5 gives "4", 12.5 with 3 places "12.500". Not a number or infinite: empty text.
std::string format_fixed_places(double value, int places);

// The shortest decimal text that reads back as the same double, the way data files write
// figures: whole numbers keep one decimal place ("12.0"), values below 1e-4 and from 1e16 on use
// an exponent of at least two digits ("1e-05", "1.5e+16"); "-0.0" for negative zero. Not a number
// or infinite: "nan", "inf", "-inf".
std::string shortest_decimal_text(double value);

// Exactly `places` digits after the point (places >= 0), halves away from zero:
// 5 -> "5.00", 2.675 -> "2.68", -0.001 -> "0.00" with 2 places.
std::string _format_fixed(const Decimal& value, int places);

}  // namespace tabrix::store
