/*
 * Stores the item lines of sales orders in sales_order_detail, one store-day at a time, and reads
 * them back. Storing turns the JSON records into complete rows in memory, then swaps them for the
 * day's old rows and registers their vendor names in one transaction. Reading builds one filtered
 * SELECT that hands rows to a callback; the variant returning a vector is a thin layer over it.
 * Day markers are separate from the lines: storing a day does not mark it, so marking takes a call
 * of its own.
 */
#include "reports/orders/sales_detail_tables.h"

#include <set>

#include "common/log.h"
#include "reports/orders/sales_order_columns.h"
#include "reports/orders/sales_order_schema.h"
#include "reports/orders/sales_record_values.h"
#include "reports/shared/record_fields.h"
#include "reports/shared/sql_filter.h"

namespace tabrix::reports::orders {

// An id made of blanks alone counts as none. Without an id, store "S1", sales id "9", item "A7",
// time "10:00" and number "X5" give "S1|9|A7|10:00|X5". Two such lines that agree in all five
// parts get the same id.
std::string sales_detail_line_id(const std::string& store_id, const Json& record) {
  std::string id = trimmed(record_text(record, "id"));
  if (!id.empty()) return id;
  return store_id + "|" + record_text(record, "salesId") + "|" + record_text(record, "itemCode") + "|" +
         record_text(record, "salesTime") + "|" + record_text(record, "salesNo");
}

// The database is held by reference, so it must outlive this object.
SalesDetailTables::SalesDetailTables(store::DatabaseManager& database)
    : db_(database), markers_(database, kSalesDetailMarkerTable), vendors_(database) {}

void SalesDetailTables::mark_sales_detail_day_downloaded(const std::string& store_id, const std::string& store_name,
                                                         const std::string& date_string) {
  markers_.mark(store_id, store_name, date_string);
}

// Looks at the marker alone, not at the lines: a marked day may have no lines stored.
bool SalesDetailTables::is_sales_detail_day_downloaded(const std::string& store_id, const std::string& date_string) {
  return markers_.is_marked(store_id, date_string);
}

// Clears markers and deletes nothing from sales_order_detail.
void SalesDetailTables::clear_sales_detail_downloaded_dates(const std::string& store_id,
                                                            const std::string& start_date, const std::string& end_date,
                                                            const std::vector<std::string>& store_ids) {
  markers_.clear(store_id, start_date, end_date, store_ids);
}

// With no records the delete still runs, which leaves the store-day without lines.
void SalesDetailTables::upsert_sales_detail_daily_records(const std::string& store_id, const std::string& store_name,
                                                          const std::string& date_string,
                                                          const std::vector<Json>& records) {
  const auto& columns = sales_detail_record_columns();
  // Everything is read before the first write: a bad number leaves the day as it was.
  std::vector<std::vector<store::DbValue>> rows;
  // A set, so a vendor found on many lines is registered once.
  std::set<std::string> vendors;
  rows.reserve(records.size());
  for (const Json& record : records) {
    // Skipped before an id or a vendor name is read from it, so the day's totals are not stored as
    // one more sale. The comparison is exact.
    if (record_text(record, "salesNo") == "合计:") continue;  // the service's summary line
    const std::string id = sales_detail_line_id(store_id, record);
    std::vector<store::DbValue> row;
    // Four more than the record columns: id, store id, store name and date, which lead every row.
    row.reserve(columns.size() + 4);
    row.emplace_back(id);
    row.emplace_back(store_id);
    row.emplace_back(store_name);
    row.emplace_back(date_string);
    // Each column adds exactly one value, in list order, so the row stays in step with the insert
    // statement made from the same list.
    for (const auto& column : columns) {
      if (std::string_view(column.column) == "record_id") {
        // The id as the service sent it, blanks included; the built id when it sent none.
        const std::string own = record_text(record, "id");
        // An id sent as " 12 " is stored as "12" in the key but as " 12 " here. An id of blanks
        // alone is kept here too, while the key is the built one.
        row.emplace_back(own.empty() ? id : own);
        continue;
      }
      row.push_back(stored_value(record, column));
    }
    rows.push_back(std::move(row));
    // Trimmed first, so "A" and "A " count as one vendor, and a blank name registers none.
    if (std::string vendor = trimmed(record_text(record, "vendorName")); !vendor.empty()) vendors.insert(vendor);
  }

  const std::string insert = sales_order_insert_sql(kSalesDetailTable, columns);
  // The delete, the inserts and the vendor names share one transaction, so they take effect
  // together.
  db_.transaction([&] {
    // The day is replaced as a whole: a line the service no longer sends must not stay counted.
    db_.execute("DELETE FROM sales_order_detail WHERE store_id = ? AND download_date = ?", {store_id, date_string});
    for (const auto& row : rows) db_.execute(insert, row);
    if (!vendors.empty()) vendors_._upsert_vendors(vendors);
  });
  // Logged after the transaction, with the summary line left out of the count.
  log_line("[销售单明细入库] " + store_id + " " + date_string + " 写入 " + std::to_string(rows.size()) + " 条");
}

std::vector<store::DbRow> SalesDetailTables::get_sales_detail_records(const std::string& store_id,
                                                                      const std::string& start_date,
                                                                      const std::string& end_date,
                                                                      const std::vector<std::string>& store_ids,
                                                                      const SalesDetailFilters& filters) {
  std::vector<store::DbRow> lines;
  // Each line is copied into the vector, because the row passed to the callback does not outlast
  // the call.
  for_each_sales_detail_record(store_id, start_date, end_date, store_ids, filters,
                               [&](const store::DbRow& line) { lines.push_back(line); });
  return lines;
}

void SalesDetailTables::for_each_sales_detail_record(const std::string& store_id, const std::string& start_date,
                                                     const std::string& end_date,
                                                     const std::vector<std::string>& store_ids,
                                                     const SalesDetailFilters& filters,
                                                     const std::function<void(const store::DbRow&)>& on_line) {
  // Turns an empty text into an absent filter, so that a cleared input does not search for lines
  // with an empty value.
  const auto given = [](const std::optional<std::string>& value) -> std::optional<std::string> {
    if (!value || value->empty()) return std::nullopt;
    return value;
  };
  SqlFilter filter;
  // A non-empty list replaces store_id instead of adding to it: store_id "S1" with {"S2", "S3"}
  // reads S2 and S3 only.
  if (store_ids.empty()) {
    filter.equals("store_id", store_id);
  } else {
    filter.in("store_id", store_ids);
  }
  // The range applies to the day a line was stored under, not to its sales_time.
  filter.between("download_date", start_date, end_date)
      .equals("sales_no", given(filters.sales_no))
      .equals("item_code", given(filters.item_code))
      .equals("vendor_name", given(filters.vendor_name))
      .equals("cate_code", given(filters.cate_code))
      .equals("cate_name", given(filters.cate_name));
  // The filter values travel in params(), apart from the SQL text. The closing id gives lines
  // equal in number, time and item a fixed order.
  db_.for_each_row("SELECT * FROM sales_order_detail WHERE " + filter.where() +
                        " ORDER BY sales_no DESC, sales_time DESC, item_code ASC, id ASC",
                    filter.params(), on_line);
}

std::vector<std::string> SalesDetailTables::get_all_categories() {
  std::vector<std::string> names;
  // Covers every store and day in the table, whatever range the screen shows.
  for (const auto& row : db_.query("SELECT DISTINCT cate_name FROM sales_order_detail "
                                   "WHERE cate_name IS NOT NULL AND cate_name <> '' ORDER BY cate_name")) {
    // The WHERE clause has already dropped NULL, so the single selected column holds text here.
    names.push_back(row.at(0).as_text());
  }
  return names;
}

}  // namespace tabrix::reports::orders
