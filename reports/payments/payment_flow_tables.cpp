/*
 * Keeps the downloaded payment lines, their per-day statistics and the markers of downloaded days
 * in the database. Storing a day converts the records to rows first, then replaces that
 * store-day's lines and rebuilds its statistics from them in one transaction. Marking a day is a
 * separate call, which storing does not make. Queries are translated into the shared document
 * list, which does the filtering, ordering, paging and totals.
 */
#include "reports/payments/payment_flow_tables.h"

#include <map>

#include "common/log.h"
#include "reports/payments/payment_schema.h"
#include "reports/shared/record_fields.h"

namespace tabrix::reports::payments {

namespace {

using store::DbValue;

// Column order of the insert below.
const char* const kTextKeys[] = {"seqCmp", "posid",   "salesNo",    "salesTypeName", "createdTime",
                                 "payDate", "payName", "define1",    "payTransId",    "cashierName",
                                 "remark",  "define2", "salesId",    "salesType"};
// The 23 placeholders are filled by position: id, store id, store name and date, then the 14 texts
// of kTextKeys, three amounts and two flags. A column added or moved here needs the same change in
// kTextKeys or in the row building of the upsert.
constexpr const char* kInsertLine =
    "INSERT OR REPLACE INTO payment_flow (id, store_id, store_name, download_date, seq_cmp, posid, sales_no, "
    "sales_type_name, created_time, pay_date, pay_name, define1, pay_trans_id, cashier_name, remark, define2, "
    "sales_id, sales_type, pay_amt, pay_act_amt, processing_fee, change_flag, allow_point, download_flag) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'daily')";

DocumentListSpec line_list_spec() {
  DocumentListSpec spec;
  spec.table = kFlowTable;
  // The names must match those get_payment_flow_records puts into its query. The cashier filter
  // accepts part of a name; the others need the whole value.
  spec.filters = {{"sales_no", FilterMatch::Equal},
                  {"posid", FilterMatch::Equal},
                  {"pay_name", FilterMatch::Equal},
                  {"cashier_name", FilterMatch::Contains},
                  {"sales_type", FilterMatch::Equal}};
  // Time and sales number tie for the lines of one sale; the line id settles the order.
  spec.order_by = {{"created_time", true}, {"sales_no", true}, {"id", true}};
  // The payment service refers to these totals by the same column names in kSummaryColumns.
  spec.total_columns = {"pay_amt", "pay_act_amt", "processing_fee"};
  spec.pages_when_empty = 0;
  return spec;
}

std::string filter_text(const std::optional<std::string>& value) { return value.value_or(""); }

// Marking an already marked store-day keeps its first store name and time.
store::MarkerTableOptions keep_first_marking() {
  store::MarkerTableOptions options;
  options.remark = store::MarkerTableOptions::Remark::KeepFirst;
  return options;
}

}  // namespace

// Builds an id from six fields and a running number, for lines that come without one. Fields S1,
// T1, cash, 5, X9 and 01 with occurrence 2 give "~S1|T1|cash|5|X9|01|#2". The same fields give the
// same id on a later download, so changing the key list or its order changes the ids of such
// lines.
std::string stand_in_line_id(const Json& record, int occurrence) {
  std::string id = "~";
  for (const char* key : {"salesNo", "createdTime", "payName", "payAmt", "payTransId", "posid"}) {
    id += record_text(record, key);
    id += '|';
  }
  return id + "#" + std::to_string(occurrence);
}

PaymentFlowTables::PaymentFlowTables(store::DatabaseManager& database)
    : db_(database),
      markers_(database, kFlowMarkerTable, keep_first_marking()),
      lines_(database, line_list_spec()) {}

void PaymentFlowTables::mark_payment_flow_day_downloaded(const std::string& store_id, const std::string& store_name,
                                                         const std::string& date_string) {
  markers_.mark(store_id, store_name, date_string);
}

bool PaymentFlowTables::is_payment_flow_day_downloaded(const std::string& store_id, const std::string& date_string) {
  return markers_.is_marked(store_id, date_string);
}

// Works on the markers alone; the stored lines are not deleted here and stay until the day is
// stored again.
void PaymentFlowTables::clear_payment_flow_downloaded_dates(const std::string& store_id, const std::string& start_date,
                                                            const std::string& end_date,
                                                            const std::vector<std::string>& store_ids) {
  markers_.clear(store_id, start_date, end_date, store_ids);
}

void PaymentFlowTables::upsert_payment_flow_daily_records(const std::string& store_id, const std::string& store_name,
                                                          const std::string& date_string,
                                                          const std::vector<Json>& records) {
  // Everything is read before the first write: a bad amount leaves the day as it was.
  std::vector<std::vector<DbValue>> rows;
  rows.reserve(records.size());
  std::map<std::string, int> id_less_seen;
  for (const Json& record : records) {
    // Trimming makes an id of blanks count as missing.
    std::string id = trimmed(record_text(record, "id"));
    if (id.empty()) {
      // The text with occurrence 0 serves only as the counting key. The counter is raised before
      // use, so two lines equal in all six fields become "#1" and "#2" instead of sharing one id
      // and overwriting each other.
      const std::string fields = stand_in_line_id(record, 0);
      id = stand_in_line_id(record, ++id_less_seen[fields]);
    }
    std::vector<DbValue> row;
    row.reserve(23);
    // From here the values must follow the column order of kInsertLine, since they are bound by
    // position.
    row.emplace_back(std::move(id));
    row.emplace_back(store_id);
    row.emplace_back(store_name);
    row.emplace_back(date_string);
    for (const char* key : kTextKeys) row.emplace_back(record_text(record, key));
    for (const char* key : {"payAmt", "payActAmt", "processingFee"}) row.emplace_back(record_number(record, key));
    for (const char* key : {"changeFlag", "allowPoint"}) {
      // The cast drops any fraction, so the flags are stored as whole numbers.
      row.emplace_back(static_cast<long long>(record_number(record, key)));
    }
    rows.push_back(std::move(row));
  }

  db_.transaction([&] {
    // The day's lines and statistics are replaced as a whole: a line the service no longer
    // sends (a voided payment) must not stay counted.
    db_.execute("DELETE FROM payment_flow WHERE store_id = ? AND download_date = ?", {store_id, date_string});
    // Needed here although the aggregation deletes too: with no records the aggregation is
    // skipped, and the old statistics would otherwise outlive their lines.
    db_.execute("DELETE FROM payment_statistics_daily WHERE store_id = ? AND download_date = ?",
                {store_id, date_string});
    for (const auto& row : rows) db_.execute(kInsertLine, row);
    // Must follow the inserts, because the statistics are computed from the rows now in the table.
    if (!rows.empty()) _aggregate_payment_statistics(store_id, store_name, date_string);
  });
  log_line("[收银流水入库] " + store_id + " " + date_string + " 写入 " + std::to_string(rows.size()) + " 条");
}

// Writes one statistics row for each combination of till, cashier, sales type and payment name of
// the store-day. Three lines of 10, 20 and 30 that agree in all four become one row with count 3
// and total 60. Deleting first lets it run again for the same day without doubling the rows.
void PaymentFlowTables::_aggregate_payment_statistics(const std::string& store_id, const std::string& store_name,
                                                      const std::string& date_string) {
  db_.transaction([&] {
    db_.execute("DELETE FROM payment_statistics_daily WHERE store_id = ? AND download_date = ?",
                {store_id, date_string});
    // COALESCE puts null and empty values into one group, and has to be the same in the select
    // list and in GROUP BY. The sales type name is not grouped, so MAX picks one if a type appears
    // under several names. The store name comes from the argument, not from the lines.
    db_.execute(
        "INSERT INTO payment_statistics_daily (store_id, store_name, download_date, pay_name, pay_count, "
        "total_pay_amt, total_pay_act_amt, total_processing_fee, download_flag, posid, cashier_name, sales_type, "
        "sales_type_name) "
        "SELECT store_id, ?, download_date, COALESCE(pay_name, ''), COUNT(*), decimal_sum(pay_amt), "
        "decimal_sum(pay_act_amt), decimal_sum(processing_fee), 'daily', COALESCE(posid, ''), "
        "COALESCE(cashier_name, ''), COALESCE(sales_type, ''), MAX(COALESCE(sales_type_name, '')) "
        "FROM payment_flow WHERE store_id = ? AND download_date = ? "
        "GROUP BY store_id, download_date, COALESCE(posid, ''), COALESCE(cashier_name, ''), "
        "COALESCE(sales_type, ''), COALESCE(pay_name, '')",
        {store_name, store_id, date_string});
  });
}

DocumentPage PaymentFlowTables::get_payment_flow_records(const std::string& store_id, const std::string& start_date,
                                                         const std::string& end_date,
                                                         const std::vector<std::string>& store_ids,
                                                         const PaymentLineFilters& filters, int page,
                                                         std::optional<int> limit) {
  DocumentListQuery query;
  query.store_id = store_id;
  query.store_ids = store_ids;
  query.start_date = start_date;
  query.end_date = end_date;
  // An absent filter and an empty one look the same from here on, as both arrive as "".
  query.filters = {{"sales_no", filter_text(filters.sales_no)},
                   {"posid", filter_text(filters.pos_id)},
                   {"pay_name", filter_text(filters.pay_name)},
                   {"cashier_name", filter_text(filters.cashier_name)},
                   {"sales_type", filter_text(filters.sales_type)}};
  query.page = page;
  query.limit = limit;
  return lines_.fetch_page(query);
}

}  // namespace tabrix::reports::payments
