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

// White space trimmed from both ends (ASCII blanks, tabs, line ends and the ideographic space).
std::string trimmed(std::string_view text);
std::string_view trimmed_view(std::string_view text);  // the same part of `text`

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
