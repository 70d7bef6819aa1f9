#include "store/exact_sum.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "store/decimal.h"

namespace tabrix::store {

namespace {

constexpr int kScale = 18;  // the running sum counts units of 10^-18
constexpr int kFastDigits = 9;  // doubles tried as m x 10^-k for k up to this
constexpr double kPowers[kFastDigits + 1] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
constexpr double kExactLimit = 2251799813685248.0;  // 2^51: one decimal per double below it

constexpr __int128 power_of_ten(int n) {
  __int128 value = 1;
  for (int i = 0; i < n; ++i) value *= 10;
  return value;
}
constexpr __int128 kMaxAddend = power_of_ten(36);  // one value in units, below 10^18
constexpr __int128 kSpillAt = power_of_ten(37);    // far below the 1.7 x 10^38 an __int128 holds

// Every value is added exactly: the running sum in units of 10^-18 takes almost all of them
// (so the order of adding never matters); a value finer or larger than that goes to `rest`.
struct SumState {
  bool seen = false;
  __int128 scaled = 0;
  Decimal rest;
};

Decimal units_to_decimal(__int128 units) {
  if (units == 0) return Decimal();
  // The trailing zeros (at most kScale of them) from the part below one whole, which fits in
  // 64 bits: two 128-bit divisions instead of one per zero.
  constexpr __int128 kOne = power_of_ten(kScale);
  auto fraction = static_cast<long long>(units % kOne);
  int zeros = 0;
  if (fraction == 0) {
    zeros = kScale;
  } else {
    for (; fraction % 10 == 0; fraction /= 10) ++zeros;
  }
  if (zeros > 0) units /= power_of_ten(zeros);
  const int exponent = -kScale + zeros;
  // More than 28 digits round like any result: through the text form.
  if (units < power_of_ten(Decimal::kPrecision) && -units < power_of_ten(Decimal::kPrecision)) {
    return Decimal::from_parts(units, exponent);
  }
  const bool negative = units < 0;
  unsigned __int128 magnitude = negative ? static_cast<unsigned __int128>(-(units + 1)) + 1
                                         : static_cast<unsigned __int128>(units);
  std::string digits;
  while (magnitude != 0) {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  }
  return Decimal::parse((negative ? "-" : "") + digits + "E" + std::to_string(exponent)).value_or(Decimal());
}

void add_units(SumState& state, __int128 units) {
  state.scaled += units;
  if (state.scaled >= kSpillAt || state.scaled <= -kSpillAt) {
    state.rest += units_to_decimal(state.scaled);
    state.scaled = 0;
  }
}

// The fewest-digit decimal m x 10^-k (k <= 9) whose nearest double is `value`; that is the
// value's shortest round-trip text as long as m stays below 2^51.
bool add_fast(SumState& state, double value) {
  for (int k = 0; k <= kFastDigits; ++k) {
    const double m = std::nearbyint(value * kPowers[k]);
    if (std::fabs(m) >= kExactLimit) return false;
    if (m / kPowers[k] == value) {
      add_units(state, static_cast<__int128>(static_cast<long long>(m)) * power_of_ten(kScale - k));
      return true;
    }
  }
  return false;
}

// A plain decimal text ("-12.5", "0.000123", "1.25e-07") added in units when it is a whole
// number of them below 10^18; false for anything else, which Decimal then reads.
bool add_text_fast(SumState& state, std::string_view text) {
  std::size_t pos = 0;
  const bool negative = pos < text.size() && text[pos] == '-';
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) ++pos;
  __int128 coefficient = 0;
  int digits = 0, fraction = 0;
  bool any_digit = false, in_fraction = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '.' && !in_fraction) {
      in_fraction = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    any_digit = true;
    if (in_fraction) ++fraction;
    if (coefficient == 0 && c == '0') continue;
    if (++digits > 36) return false;
    coefficient = coefficient * 10 + (c - '0');
  }
  if (!any_digit) return false;
  int exponent = 0;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    const bool exponent_negative = pos < text.size() && text[pos] == '-';
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) ++pos;
    const std::size_t first = pos;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
      if (pos - first >= 3) return false;
      exponent = exponent * 10 + (text[pos] - '0');
    }
    if (pos == first) return false;
    if (exponent_negative) exponent = -exponent;
  }
  if (pos != text.size()) return false;
  if (coefficient == 0) return true;
  int shift = kScale + exponent - fraction;  // units = coefficient x 10^shift
  for (; shift < 0; ++shift) {
    if (coefficient % 10 != 0) return false;  // finer than 10^-18
    coefficient /= 10;
  }
  if (shift > 36 || coefficient >= kMaxAddend / power_of_ten(shift)) return false;
  const __int128 units = coefficient * power_of_ten(shift);
  add_units(state, negative ? -units : units);
  return true;
}

void add_double(SumState& state, double value) {
  if (add_fast(state, value)) return;
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general);
  if (result.ec == std::errc() && add_text_fast(state, std::string_view(buffer, result.ptr - buffer))) return;
  state.rest += Decimal::from_double(value).value_or(Decimal());
}

// The decimal that decimal_sum counts for a double.
Decimal summed_value(double value) {
  SumState probe;
  add_double(probe, value);
  return units_to_decimal(probe.scaled) + probe.rest;
}

// A value as decimal_sum reads it; empty for NULL.
std::optional<Decimal> read_value(sqlite3_value* value) {
  switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
      return std::nullopt;
    case SQLITE_INTEGER:
      return Decimal(static_cast<long long>(sqlite3_value_int64(value)));
    case SQLITE_FLOAT:
      return summed_value(sqlite3_value_double(value));
    default: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
      return text != nullptr ? Decimal::parse(text).value_or(Decimal()) : Decimal();
    }
  }
}

void result_decimal(sqlite3_context* context, const Decimal& value) {
  const std::string text = value.to_plain_string();
  sqlite3_result_text(context, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void divide(sqlite3_context* context, int, sqlite3_value** argv) {
  const auto dividend = read_value(argv[0]);
  const auto divisor = read_value(argv[1]);
  if (!dividend || !divisor || divisor->is_zero()) {
    sqlite3_result_null(context);
    return;
  }
  result_decimal(context, *dividend / *divisor);
}

void compact(sqlite3_context* context, int, sqlite3_value** argv) {
  sqlite3_value* value = argv[0];
  if (sqlite3_value_type(value) == SQLITE_TEXT) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    if (const auto decimal = Decimal::parse(text != nullptr ? text : "")) {
      const double nearest = decimal->to_double();
      if (std::isfinite(nearest) && summed_value(nearest) == *decimal) {
        sqlite3_result_double(context, nearest);
        return;
      }
    }
  }
  sqlite3_result_value(context, value);
}

// The engine's aggregate memory is only 8-byte aligned; the state (with its 16-byte
// integers) lives on the heap and the engine keeps the pointer.
SumState* state_of(sqlite3_context* context, bool create) {
  auto** slot = static_cast<SumState**>(sqlite3_aggregate_context(context, create ? sizeof(SumState*) : 0));
  if (slot == nullptr) return nullptr;
  if (*slot == nullptr && create) *slot = new (std::nothrow) SumState();
  return *slot;
}

void step(sqlite3_context* context, int, sqlite3_value** argv) {
  SumState* state = state_of(context, true);
  if (state == nullptr) {
    sqlite3_result_error_nomem(context);
    return;
  }
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
      return;
    case SQLITE_INTEGER:
      add_units(*state, static_cast<__int128>(sqlite3_value_int64(argv[0])) * power_of_ten(kScale));
      break;
    case SQLITE_FLOAT:
      add_double(*state, sqlite3_value_double(argv[0]));
      break;
    default: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
      const std::string_view view = text != nullptr ? std::string_view(text) : std::string_view();
      if (!add_text_fast(*state, view)) state->rest += Decimal::parse(view).value_or(Decimal());
      break;
    }
  }
  state->seen = true;
}

void final(sqlite3_context* context) {
  std::unique_ptr<SumState> state(state_of(context, false));
  if (state == nullptr || !state->seen) {
    sqlite3_result_null(context);
    return;
  }
  result_decimal(context, units_to_decimal(state->scaled) + state->rest);
}

}  // namespace

int register_decimal_sum(sqlite3* connection) {
  constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  int rc = sqlite3_create_function_v2(connection, "decimal_sum", 1, kFlags, nullptr, nullptr, step, final, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_create_function_v2(connection, "decimal_div", 2, kFlags, nullptr, divide, nullptr,
                                                       nullptr, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_create_function_v2(connection, "decimal_compact", 1, kFlags, nullptr, compact,
                                                       nullptr, nullptr, nullptr);
  return rc;
}

}  // namespace tabrix::store
