/*
 * Reads single fields of JSON records as text, as a number or as an optional number. The readers
 * treat a missing key, a null and a record that is no object alike, as an absent field. Text that
 * should be numeric is trimmed and parsed in full, and anything unreadable ends in BadNumberField
 * through bad_number.
 */
#include "reports/shared/record_fields.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace tabrix::reports {

namespace {
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

bool starts_with_space(std::string_view text) {
  if (text.empty()) return false;
  const char c = text.front();
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || text.starts_with(kIdeographicSpace);
}
// The ideographic space is compared as all three bytes, because its last byte 80 also ends other
// characters, such as 一 (E4 B8 80).
bool ends_with_space(std::string_view text) {
  if (text.empty()) return false;
  const char c = text.back();
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || text.ends_with(kIdeographicSpace);
}

// Gives the fewest digits that read back as the same double, so 0.1 stays "0.1" and 12.0 becomes
// "12". The 64 bytes are ample for that form, and to_chars writes no terminating zero, hence the
// explicit end.
std::string shortest_text(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general);
  return std::string(buffer, result.ptr);
}

[[noreturn]] void bad_number(std::string_view key, const std::string& shown) {
  throw BadNumberField("字段 " + std::string(key) + " 不是数字: " + shown);
}
}  // namespace

namespace record_fields_detail {
// The slow path of trimmed_view, which also sends text here that merely begins with E3 or ends
// with 80; such text comes back unchanged. Text made up of white space alone ends empty, which
// stops both loops.
std::string_view trim_white_space(std::string_view text) {
  while (starts_with_space(text)) text.remove_prefix(text.starts_with(kIdeographicSpace) ? kIdeographicSpace.size() : 1);
  while (ends_with_space(text)) text.remove_suffix(text.ends_with(kIdeographicSpace) ? kIdeographicSpace.size() : 1);
  return text;
}
}  // namespace record_fields_detail

std::string trimmed(std::string_view text) { return std::string(trimmed_view(text)); }

std::string record_text(const Json& record, std::string_view key) {
  if (!record.is_object()) return {};
  const auto found = record.find(key);
  if (found == record.end() || found->is_null()) return {};
  if (found->is_string()) return found->get<std::string>();
  // Integers are written directly, not through a double, which would lose digits above 2^53.
  if (found->is_number_integer()) return found->dump();
  if (found->is_number_float()) return shortest_text(found->get<double>());
  if (found->is_boolean()) return found->get<bool>() ? "true" : "false";
  // Arrays and objects are kept as their JSON text.
  return found->dump();
}

double record_number(const Json& record, std::string_view key) {
  if (!record.is_object()) return 0.0;
  const auto found = record.find(key);
  if (found == record.end() || found->is_null()) return 0.0;
  if (found->is_number()) return found->get<double>();
  if (!found->is_string()) bad_number(key, found->dump());
  // The trimmed copy must be a named string, since digits below is a view into it.
  const std::string text = trimmed(found->get<std::string>());
  if (text.empty()) return 0.0;
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);  // "+1.5" is a number too
  double value = 0.0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars also accepts "inf" and "nan", so the finite check is needed besides the error code.
  // The end check refuses trailing characters, as in "12abc".
  if (result.ec != std::errc() || result.ptr != digits.data() + digits.size() || !std::isfinite(value)) {
    bad_number(key, found->get<std::string>());
  }
  return value;
}

std::optional<double> record_optional_number(const Json& record, std::string_view key) {
  if (!record.is_object()) return std::nullopt;
  const auto found = record.find(key);
  if (found == record.end() || found->is_null()) return std::nullopt;
  // Blank text has to be caught here, because record_number would return 0 for it and the caller
  // could not tell an absent value from a real zero.
  if (found->is_string() && trimmed(found->get<std::string>()).empty()) return std::nullopt;
  return record_number(record, key);
}

}  // namespace tabrix::reports
