#pragma once
// The stored columns of the two sales order tables and the record keys they are filled from:
// one list per table, read by the CREATE statements, the inserts and the report rows.
#include <string>
#include <vector>

namespace tabrix::reports::orders {

enum class ColumnKind { Text, Real, Integer };

struct RecordColumn {
  const char* column;  // in the table
  const char* key;     // in the service's record
  ColumnKind kind;
};

// Every column between download_date and download_flag, in table order.
const std::vector<RecordColumn>& sales_list_record_columns();
const std::vector<RecordColumn>& sales_detail_record_columns();

// "CREATE TABLE IF NOT EXISTS name (id TEXT PRIMARY KEY, store_id, store_name, download_date,
// the record columns, download_flag)".
std::string sales_order_create_sql(const std::string& table, const std::vector<RecordColumn>& columns);
// "INSERT OR REPLACE INTO name (id, store_id, store_name, download_date, the record columns,
// download_flag) VALUES (?, …, 'daily')".
std::string sales_order_insert_sql(const std::string& table, const std::vector<RecordColumn>& columns);

}  // namespace tabrix::reports::orders
