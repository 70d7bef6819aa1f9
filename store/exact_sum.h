#pragma once
// decimal_sum(x): an SQL aggregate that adds stored numbers exactly, as the decimals they
// were written from (the double nearest 0.1 counts as 0.1), and returns the sum as text.
// SUM() adds doubles: 0.1 + 0.2 would show as 0.30000000000000004. NULL when every value
// is NULL, like SUM(); read the result with _to_decimal.
struct sqlite3;

namespace tabrix::store {

// Registers decimal_sum on a connection; returns the engine's result code.
int register_decimal_sum(sqlite3* connection);

}  // namespace tabrix::store
