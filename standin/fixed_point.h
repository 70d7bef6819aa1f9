#pragma once
// Exact figures of the generated ledger: whole numbers with a fixed scale
// (cents for money, thousandths for quantities, hundredths of a percent for rates).
#include <cstdint>
#include <string>

#include "common/json.h"

namespace tabrix::standin {

constexpr int kMoneyScale = 2;     // cents
constexpr int kQtyScale = 3;       // thousandths of a unit (weighed goods)
constexpr int kPercentScale = 2;   // hundredths of a percent

// "12.30" for 1230 at scale 2; "-0.05" for -5.
std::string fixed_text(std::int64_t value, int scale);

// The JSON number the service writes for the value (shortest form: 12.3).
Json fixed_number(std::int64_t value, int scale);

// The value as a JSON number, or as a numeric text when as_text is set
// (the service sends some figures as texts such as "12.30").
Json fixed_figure(std::int64_t value, int scale, bool as_text);

// Reads back a figure we wrote (number, numeric text or null) as a whole number at that scale.
std::int64_t fixed_value_of(const Json& value, int scale);

// numerator / denominator scaled by 10^scale, halves away from zero; 0 when the denominator is 0.
std::int64_t ratio_scaled(std::int64_t numerator, std::int64_t denominator, int scale);

// value × factor / divisor, halves away from zero.
std::int64_t mul_div_round(std::int64_t value, std::int64_t factor, std::int64_t divisor);

}  // namespace tabrix::standin
