#pragma once
// decimal_sum(x): an SQL aggregate that adds stored numbers exactly, as the decimals they
// were written from (the double nearest 0.1 counts as 0.1), and returns the sum as text.
// SUM() adds doubles: 0.1 + 0.2 would show as 0.30000000000000004. NULL when every value
// is NULL, like SUM(); read the result with _to_decimal.
struct sqlite3;

namespace tabrix::store {

// decimal_div(a, b): the exact quotient a / b (28 significant digits, as the report services
// divide) as text; NULL when either is NULL or b is 0. Values are read as decimal_sum reads them.
//
// decimal_compact(x): a decimal text that decimal_sum would read back as the same value from
// a double, as that double (REAL, smaller and faster to sum again); anything else unchanged.
//
// Registers the three on a connection; returns the engine's result code.
int register_decimal_sum(sqlite3* connection);

}  // namespace tabrix::store
