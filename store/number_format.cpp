#include "store/number_format.h"

namespace tabrix::store {

Decimal _to_decimal(const Decimal& value) { return value; }

Decimal _to_decimal(std::string_view text) { return Decimal::parse(text).value_or(Decimal()); }

Decimal _to_decimal(double value) { return Decimal::from_double(value).value_or(Decimal()); }

Decimal _to_decimal(const Json& value) {
  switch (value.type()) {
    case Json::value_t::number_integer:
      return Decimal(value.get<long long>());
    case Json::value_t::number_unsigned:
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

std::string _decimal_to_display(const Decimal& value) {
  const std::string text = value.normalized().to_plain_string();
  return text.empty() ? "0" : text;
}

std::string _format_number(const Decimal& value, std::optional<int> decimal_places) {
  return _decimal_to_display(decimal_places ? value.round_half_up(*decimal_places) : value);
}

std::string _format_number(const Json& value, std::optional<int> decimal_places) {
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

}  // namespace tabrix::store
