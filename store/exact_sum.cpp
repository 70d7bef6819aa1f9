#include "store/exact_sum.h"

#include <sqlite3.h>

#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "store/decimal.h"

namespace tabrix::store {

namespace {

constexpr int kScale = 9;  // fast-path values have at most this many digits after the point
constexpr double kPowers[kScale + 1] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
constexpr double kExactLimit = 2251799813685248.0;  // 2^51: one decimal per double below it

struct SumState {
  bool seen = false;
  __int128 scaled = 0;  // units of 10^-kScale
  Decimal rest;         // values the fast path cannot take
};

// The fewest-digit decimal m x 10^-k (k <= kScale) whose nearest double is `value`; that is
// the value's shortest round-trip text as long as m stays below 2^51.
bool add_fast(SumState& state, double value) {
  for (int k = 0; k <= kScale; ++k) {
    const double m = std::nearbyint(value * kPowers[k]);
    if (std::fabs(m) >= kExactLimit) return false;
    if (m / kPowers[k] == value) {
      __int128 units = static_cast<long long>(m);
      for (int i = k; i < kScale; ++i) units *= 10;
      state.scaled += units;
      return true;
    }
  }
  return false;
}

// The decimal that decimal_sum counts for a double.
Decimal summed_value(double value) {
  SumState probe;
  if (add_fast(probe, value)) return Decimal::from_parts(probe.scaled, -kScale);
  return Decimal::from_double(value).value_or(Decimal());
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
    case SQLITE_INTEGER: {
      __int128 units = sqlite3_value_int64(argv[0]);
      for (int i = 0; i < kScale; ++i) units *= 10;
      state->scaled += units;
      break;
    }
    case SQLITE_FLOAT: {
      const double value = sqlite3_value_double(argv[0]);
      if (!add_fast(*state, value)) state->rest += Decimal::from_double(value).value_or(Decimal());
      break;
    }
    default: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
      if (text != nullptr) state->rest += Decimal::parse(text).value_or(Decimal());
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
  __int128 coefficient = state->scaled;
  int exponent = -kScale;
  while (exponent < 0 && coefficient != 0 && coefficient % 10 == 0) {
    coefficient /= 10;
    ++exponent;
  }
  if (coefficient == 0) exponent = 0;
  result_decimal(context, Decimal::from_parts(coefficient, exponent) + state->rest);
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
