#pragma once
// Reading fields of the service's JSON records the way every report stores them.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/json.h"

namespace tabrix::reports {

// A record field that should be a number and is not: storing that day fails before any write,
// so the day stays unmarked.
class BadNumberField : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace record_fields_detail {
std::string_view trim_white_space(std::string_view text);
}

// White space trimmed from both ends (ASCII blanks, tabs, line ends and the ideographic space).
std::string trimmed(std::string_view text);
// The same part of `text`. Inline for the usual field, which has no white space at either end:
// every blank is a byte of at most ' ' or the ideographic space E3 80 80, which starts with E3
// and ends with 80, so two bytes decide it (a page of stock holds 25,000 fields).
inline std::string_view trimmed_view(std::string_view text) {
  if (text.empty()) return text;
  const auto first = static_cast<unsigned char>(text.front());
  const auto last = static_cast<unsigned char>(text.back());
  if (first > ' ' && first != 0xE3 && last > ' ' && last != 0x80) return text;
  return record_fields_detail::trim_white_space(text);
}

// A field as text: strings as they are, numbers in their shortest decimal form, booleans as
// "true"/"false"; empty when missing or null.
std::string record_text(const Json& record, std::string_view key);

// A number field: 0 when missing, null or empty text; otherwise the number, or the value of a
// numeric text. Anything else (letters, objects, infinities) throws BadNumberField naming the key.
double record_number(const Json& record, std::string_view key);

// A number field that may be absent: nothing when missing, null or empty text; otherwise as
// record_number (BadNumberField for a value that is no number).
std::optional<double> record_optional_number(const Json& record, std::string_view key);

}  // namespace tabrix::reports
