/*
 * Converts stored database values to the type a caller asks for, finds row values by column name,
 * and renders parameters and rows as JSON text. Conversions do not fail on NULL or unparsable text
 * but fall back to zero or empty text.
 */
#include "store/db_value.h"

#include <charconv>
#include <cstdlib>

#include "common/json.h"

namespace tabrix::store {

long long DbValue::as_integer() const {
  if (const auto* value = std::get_if<long long>(&storage_)) return *value;
  // Drops the fraction: 2.9 becomes 2 and -2.9 becomes -2.
  if (const auto* value = std::get_if<double>(&storage_)) return static_cast<long long>(*value);
  // Reads the leading number only: "12abc" gives 12, "abc" gives 0.
  if (const auto* value = std::get_if<std::string>(&storage_)) return std::strtoll(value->c_str(), nullptr, 10);
  return 0;
}

double DbValue::as_real() const {
  if (const auto* value = std::get_if<double>(&storage_)) return *value;
  if (const auto* value = std::get_if<long long>(&storage_)) return static_cast<double>(*value);
  if (const auto* value = std::get_if<std::string>(&storage_)) return std::strtod(value->c_str(), nullptr);
  return 0.0;
}

std::string DbValue::as_text() const {
  if (const auto* value = std::get_if<std::string>(&storage_)) return *value;
  if (const auto* value = std::get_if<long long>(&storage_)) return std::to_string(*value);
  if (const auto* value = std::get_if<double>(&storage_)) {
    char buffer[64];
    // Writes the shortest digits that read back as the same double, whatever the locale: 0.1 gives
    // "0.1", 1.0 gives "1".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, *value);
    return std::string(buffer, result.ptr);
  }
  return {};
}

// The match is case-sensitive and the first of equal names wins. A missing column looks like a
// stored NULL; contains() tells them apart.
const DbValue& DbRow::operator[](std::string_view column) const {
  static const DbValue kNull;
  const auto& names = *columns_;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == column) return values_[i];
  }
  return kNull;
}

bool DbRow::contains(std::string_view column) const {
  for (const auto& name : *columns_) {
    if (name == column) return true;
  }
  return false;
}

namespace {
Json value_json(const DbValue& value) {
  if (value.is_null()) return nullptr;
  if (value.is_integer()) return value.as_integer();
  if (value.is_real()) return value.as_real();
  return value.as_text();
}
}  // namespace

std::string describe_params(const std::vector<DbValue>& params) {
  Json list = Json::array();
  for (const auto& value : params) list.push_back(value_json(value));
  // Bytes that are not valid UTF-8, possible in text read from blobs, are replaced; the default
  // handler would throw.
  return list.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string describe_row(const DbRow& row) {
  Json object = Json::object();
  // With repeated column names the last value stays.
  for (std::size_t i = 0; i < row.size(); ++i) object[row.columns()[i]] = value_json(row.at(i));
  return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tabrix::store
