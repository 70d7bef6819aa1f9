#pragma once
// Values and rows as the database stores them: NULL, integer, real or text.
#include <concepts>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tabrix::store {

class DbValue {
 public:
  using Storage = std::variant<std::monostate, long long, double, std::string>;

  DbValue() = default;  // NULL
  DbValue(std::nullptr_t) {}
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  DbValue(T value) : storage_(static_cast<long long>(value)) {}
  DbValue(double value) : storage_(value) {}
  DbValue(std::string value) : storage_(std::move(value)) {}
  DbValue(std::string_view value) : storage_(std::string(value)) {}
  DbValue(const char* value) : storage_(std::string(value)) {}

  bool is_null() const { return std::holds_alternative<std::monostate>(storage_); }
  bool is_integer() const { return std::holds_alternative<long long>(storage_); }
  bool is_real() const { return std::holds_alternative<double>(storage_); }
  bool is_text() const { return std::holds_alternative<std::string>(storage_); }

  // Conversions for reading; NULL reads as 0 or empty text, text as its leading number.
  long long as_integer() const;
  double as_real() const;
  // Integers in decimal, reals in their shortest round-trip form, NULL as empty text.
  std::string as_text() const;

  const Storage& storage() const { return storage_; }
  // Makes the value this text, reusing the room of a text it already holds.
  void assign_text(std::string_view text) {
    if (auto* held = std::get_if<std::string>(&storage_)) {
      held->assign(text);
    } else {
      storage_ = std::string(text);
    }
  }
  friend bool operator==(const DbValue&, const DbValue&) = default;

 private:
  Storage storage_;
};

// One result row: values by column name, in the query's column order.
class DbRow {
 public:
  DbRow(std::shared_ptr<const std::vector<std::string>> columns, std::vector<DbValue> values)
      : columns_(std::move(columns)), values_(std::move(values)) {}

  // The value of a column; a NULL value for a column the row does not have.
  const DbValue& operator[](std::string_view column) const;
  bool contains(std::string_view column) const;
  const DbValue& at(std::size_t index) const { return values_.at(index); }
  std::size_t size() const { return values_.size(); }
  const std::vector<std::string>& columns() const { return *columns_; }
  const std::vector<DbValue>& values() const { return values_; }

 private:
  friend class DatabaseManager;  // refills one row per step of a streamed read

  std::shared_ptr<const std::vector<std::string>> columns_;
  std::vector<DbValue> values_;
};

// Log forms: bound parameters as a JSON list, one result row as a JSON object.
std::string describe_params(const std::vector<DbValue>& params);
std::string describe_row(const DbRow& row);

}  // namespace tabrix::store
