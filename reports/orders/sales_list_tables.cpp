/*
 * Keeps the sales documents in sales_list and answers paged queries on them. Storing a day builds
 * all its rows in memory, then replaces the old ones in a single transaction. For reading,
 * document_list_spec fixes the filter columns, the order and the summed columns once, at
 * construction, and each query adds only its values, stores, dates and page. Day markers have
 * their own calls, and storing a day does not set one.
 */
#include "reports/orders/sales_list_tables.h"

#include "common/log.h"
#include "reports/orders/sales_list_rows.h"
#include "reports/orders/sales_order_columns.h"
#include "reports/orders/sales_order_schema.h"
#include "reports/orders/sales_record_values.h"
#include "reports/shared/record_fields.h"

namespace tabrix::reports::orders {

namespace {

DocumentListSpec document_list_spec() {
  DocumentListSpec spec;
  spec.table = kSalesListTable;
  // These column names must agree with the ones get_sales_list_records fills in. Contains lets
  // "现金" find a payment text such as "现金 20.00", whereas the number and the member code must match
  // as a whole.
  spec.filters = {{"sales_no", FilterMatch::Equal},
                  {"cust_code", FilterMatch::Equal},
                  {"pay_info", FilterMatch::Contains}};
  // Two documents of one second may share a number across stores; the id settles the order.
  spec.order_by = {{"sales_time", true}, {"sales_no", true}, {"id", true}};
  // Only the column half of each pair is needed here. Taking it from the row table keeps the sums
  // in line with the amounts shown.
  for (const auto& [heading, column] : sales_list_total_headings()) spec.total_columns.push_back(column);
  // A query that matches nothing still reports one page, not zero.
  spec.pages_when_empty = 1;
  return spec;
}

// The list query takes plain texts, where an empty one means no filter, so an absent filter
// becomes "".
std::string given_text(const std::optional<std::string>& value) { return value.value_or(""); }

}  // namespace

// Without an own id, store "S1", number "X5" and time "10:00" give "S1|X5|10:00". The store part
// keeps documents of two stores apart when number and time agree.
std::string sales_list_document_id(const std::string& store_id, const Json& record) {
  std::string id = trimmed(record_text(record, "id"));
  if (!id.empty()) return id;
  return store_id + "|" + record_text(record, "salesNo") + "|" + record_text(record, "salesTime");
}

// Keeps a reference to the database, which must therefore outlive this object.
SalesListTables::SalesListTables(store::DatabaseManager& database)
    : db_(database), markers_(database, kSalesListMarkerTable), documents_(database, document_list_spec()) {}

void SalesListTables::mark_sales_list_day_downloaded(const std::string& store_id, const std::string& store_name,
                                                     const std::string& date_string) {
  markers_.mark(store_id, store_name, date_string);
}

// Answers from the marker alone and does not check whether sales_list holds documents for the day.
bool SalesListTables::is_sales_list_day_downloaded(const std::string& store_id, const std::string& date_string) {
  return markers_.is_marked(store_id, date_string);
}

// Stored documents are not deleted here; only the markers are cleared.
void SalesListTables::clear_sales_list_downloaded_dates(const std::string& store_id, const std::string& start_date,
                                                        const std::string& end_date,
                                                        const std::vector<std::string>& store_ids) {
  markers_.clear(store_id, start_date, end_date, store_ids);
}

// Every record becomes a row; unlike the item lines, no summary record is filtered out. An empty
// list of records empties the store-day.
void SalesListTables::upsert_sales_list_daily_records(const std::string& store_id, const std::string& store_name,
                                                      const std::string& date_string,
                                                      const std::vector<Json>& records) {
  const auto& columns = sales_list_record_columns();
  // Everything is read before the first write: a bad amount leaves the day as it was.
  std::vector<std::vector<store::DbValue>> rows;
  rows.reserve(records.size());
  for (const Json& record : records) {
    std::vector<store::DbValue> row;
    // The four extra places are for id, store id, store name and date, ahead of the record
    // columns.
    row.reserve(columns.size() + 4);
    row.emplace_back(sales_list_document_id(store_id, record));
    row.emplace_back(store_id);
    row.emplace_back(store_name);
    row.emplace_back(date_string);
    for (const auto& column : columns) {
      // The payment text comes as payInfo, from some tills as info.
      if (std::string_view(column.column) == "pay_info" && record_text(record, "payInfo").empty()) {
        // Stands in for the column's normal value, so the row still gets exactly one value per
        // column. If info is empty too, the empty text is stored.
        row.emplace_back(record_text(record, "info"));
        continue;
      }
      row.push_back(stored_value(record, column));
    }
    rows.push_back(std::move(row));
  }

  // Made from the same column list as the rows, so statement and values follow one order.
  const std::string insert = sales_order_insert_sql(kSalesListTable, columns);
  // The delete reaches this store and day only. If document "7" was stored under May 1 and now
  // comes with May 2, the delete misses it, but the insert overwrites it by id and it moves to May
  // 2.
  db_.transaction([&] {
    // The day is replaced as a whole: a document the service no longer sends must not stay.
    db_.execute("DELETE FROM sales_list WHERE store_id = ? AND download_date = ?", {store_id, date_string});
    for (const auto& row : rows) db_.execute(insert, row);
  });
  // Reached only once the transaction has gone through, so a failed day logs no count.
  log_line("[销售单列表入库] " + store_id + " " + date_string + " 写入 " + std::to_string(rows.size()) + " 条");
}

DocumentPage SalesListTables::get_sales_list_records(const std::string& store_id, const std::string& start_date,
                                                     const std::string& end_date,
                                                     const std::vector<std::string>& store_ids,
                                                     const SalesListFilters& filters, int page,
                                                     std::optional<int> limit) {
  DocumentListQuery query;
  query.store_id = store_id;
  // Both the single store and the list are passed on; a non-empty list takes precedence.
  query.store_ids = store_ids;
  query.start_date = start_date;
  query.end_date = end_date;
  // The filter names differ from the columns: cust_no is matched against cust_code, and pay_name
  // is searched for in pay_info.
  query.filters = {{"sales_no", given_text(filters.sales_no)},
                   {"cust_code", given_text(filters.cust_no)},
                   {"pay_info", given_text(filters.pay_name)}};
  query.page = page;
  // An absent limit is handed on as absent, which puts every matching document on one page.
  query.limit = limit;
  return documents_.fetch_page(query);
}

}  // namespace tabrix::reports::orders
