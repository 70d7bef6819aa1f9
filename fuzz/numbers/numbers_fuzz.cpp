// The number functions on any text or double: parsing, arithmetic and display rounding.
//   byte 0     decimal places for the rounding functions (-4 .. 27)
//   bytes 1-8  a double (when present)
//   the rest   one or two number texts, cut at the first NUL
// What a parsed value shows must read back as the same value, and a rounded display text must
// be the rounded value. The SQL functions (decimal_sum, decimal_div, decimal_compact) must count
// a text as the decimal it reads as, and a double as its shortest text.
#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz_support.h"
#include "store/decimal.h"
#include "store/exact_sum.h"
#include "store/number_format.h"

using namespace tabrix;
using store::Decimal;

namespace {

void check_value(const Decimal& value, int places) {
  if (Decimal::parse(value.to_plain_string()) != value) __builtin_trap();
  if (Decimal::parse(value.to_string()) != value) __builtin_trap();
  if (Decimal::parse(store::_decimal_to_display(value)) != value) __builtin_trap();
  Decimal rounded = value.round_half_up(places);
  if (Decimal::parse(store::_format_number(value, places)) != rounded) __builtin_trap();
  if (places >= 0 && Decimal::parse(store::_format_fixed(value, places)) != rounded) __builtin_trap();
  (void)value.to_double();
  (void)value.normalized();
}

// Figures in a shop's answers: exponents far inside what parsing accepts, so sums and products
// stay readable as text (Python would signal an overflow long before the limits).
bool ordinary(const Decimal& value) { return value.exponent() >= -1000 && value.exponent() <= 1000; }

// Significant digits of a plain number text ("-0012.50" has 4): a text of at most 28 reads
// without rounding.
int significant_digits(std::string_view text) {
  int digits = 0;
  bool leading = true;
  for (char c : text) {
    if (c == 'e' || c == 'E') break;
    if (c < '0' || c > '9') continue;
    if (leading && c == '0') continue;
    leading = false;
    ++digits;
  }
  return digits;
}

// One connection with the functions, and the statements the checks run.
struct SqlFunctions {
  sqlite3* db = nullptr;
  sqlite3_stmt* sum_two = nullptr;
  sqlite3_stmt* divide = nullptr;
  sqlite3_stmt* compact = nullptr;
  SqlFunctions() {
    if (sqlite3_open(":memory:", &db) != SQLITE_OK || store::register_decimal_sum(db) != SQLITE_OK) __builtin_trap();
    prepare("SELECT decimal_sum(v) FROM (SELECT ?1 AS v UNION ALL SELECT ?2)", &sum_two);
    prepare("SELECT decimal_div(?1, ?2)", &divide);
    prepare("SELECT decimal_compact(?1), decimal_sum(decimal_compact(?1)), decimal_sum(?1)", &compact);
  }
  void prepare(const char* sql, sqlite3_stmt** statement) {
    if (sqlite3_prepare_v2(db, sql, -1, statement, nullptr) != SQLITE_OK) __builtin_trap();
  }
};

SqlFunctions& sql() {
  static SqlFunctions functions;
  return functions;
}

std::optional<Decimal> run_for_decimal(sqlite3_stmt* statement, int column = 0) {
  if (sqlite3_step(statement) != SQLITE_ROW) __builtin_trap();
  std::optional<Decimal> result;
  if (sqlite3_column_type(statement, column) != SQLITE_NULL) {
    result = Decimal::parse(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
    if (!result) __builtin_trap();  // the functions answer decimal texts only
  }
  return result;
}

void bind_text(sqlite3_stmt* statement, int index, std::string_view text) {
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void check_sql_functions(std::string_view first, std::string_view second, double real) {
  SqlFunctions& f = sql();
  const std::optional<Decimal> a = Decimal::parse(first);
  const std::optional<Decimal> b = Decimal::parse(second);
  const bool exact_texts = a && b && ordinary(*a) && ordinary(*b) && significant_digits(first) <= Decimal::kPrecision &&
                           significant_digits(second) <= Decimal::kPrecision;

  // Two texts summed: their decimal sum, rounded once; an unreadable text counts as zero.
  bind_text(f.sum_two, 1, first);
  bind_text(f.sum_two, 2, second);
  const std::optional<Decimal> sum = run_for_decimal(f.sum_two);
  if (!sum) __builtin_trap();
  if (exact_texts && *sum != *a + *b) __builtin_trap();
  sqlite3_reset(f.sum_two);

  // A double and a text: the double counts as its shortest text.
  sqlite3_bind_double(f.sum_two, 1, real);
  bind_text(f.sum_two, 2, "0");
  const std::optional<Decimal> summed_double = run_for_decimal(f.sum_two);
  if (const auto shortest = Decimal::from_double(real); shortest && summed_double != shortest) __builtin_trap();
  sqlite3_reset(f.sum_two);

  bind_text(f.divide, 1, first);
  bind_text(f.divide, 2, second);
  const std::optional<Decimal> quotient = run_for_decimal(f.divide);
  if (a && b && ordinary(*a) && ordinary(*b) && !b->is_zero() && significant_digits(first) <= Decimal::kPrecision &&
      significant_digits(second) <= Decimal::kPrecision && quotient != *a / *b) {
    __builtin_trap();
  }
  sqlite3_reset(f.divide);

  // A compacted value sums to what the text it came from sums to.
  bind_text(f.compact, 1, first);
  if (sqlite3_step(f.compact) != SQLITE_ROW) __builtin_trap();
  const auto* compacted = sqlite3_column_text(f.compact, 1);
  const auto* original = sqlite3_column_text(f.compact, 2);
  if ((compacted == nullptr) != (original == nullptr)) __builtin_trap();
  if (compacted && Decimal::parse(reinterpret_cast<const char*>(compacted)) !=
                       Decimal::parse(reinterpret_cast<const char*>(original))) {
    __builtin_trap();
  }
  sqlite3_reset(f.compact);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  int places = static_cast<int>(data[0] % 32) - 4;
  double real = 0;
  std::memcpy(&real, data + 1, sizeof real);
  std::string_view texts(reinterpret_cast<const char*>(data) + 9, size - 9);

  (void)store::_format_number(real, places);
  (void)store::format_fixed_places(real, places < 0 ? 0 : places);
  (void)store::shortest_decimal_text(real);
  if (auto from_double = Decimal::from_double(real)) check_value(*from_double, places);

  size_t cut = texts.find('\0');
  std::string_view first = texts.substr(0, cut);
  std::string_view second = cut == std::string_view::npos ? std::string_view() : texts.substr(cut + 1);
  (void)store::_format_number(first, places);
  (void)store::_to_decimal(Json::parse(first, nullptr, false));
  std::optional<Decimal> a = Decimal::parse(first);
  std::optional<Decimal> b = Decimal::parse(second);
  if (a) check_value(*a, places);
  check_sql_functions(first, second.substr(0, second.find('\0')), real);
  if (a && b && ordinary(*a) && ordinary(*b)) {
    check_value(*a + *b, places);
    check_value(*a - *b, places);
    check_value(*a * *b, places);
    if (!b->is_zero()) check_value(*a / *b, places);
    (void)(*a <=> *b);
  }
  return 0;
}
