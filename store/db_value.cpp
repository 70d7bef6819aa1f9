#include "store/db_value.h"

#include <charconv>
#include <cstdlib>

namespace tabrix::store {

long long DbValue::as_integer() const {
  if (const auto* value = std::get_if<long long>(&storage_)) return *value;
  if (const auto* value = std::get_if<double>(&storage_)) return static_cast<long long>(*value);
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
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, *value);
    return std::string(buffer, result.ptr);
  }
  return {};
}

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

}  // namespace tabrix::store
