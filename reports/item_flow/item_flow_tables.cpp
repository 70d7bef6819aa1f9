/*
 * Stores the item flow one store, day and order type at a time and aggregates it over date ranges.
 * A download passes through upsert_item_flow_records, which replaces the rows, while the marker
 * that calls the day downloaded is written by a separate call. The range queries build their
 * condition in where_of, so they agree on which rows belong to a filter. An empty order type means
 * "CInReturn" on the writing, marker and reading paths alike. Sums come back from SQL and are
 * turned into prices and margins here with Decimal, becoming doubles only when they enter the
 * JSON.
 */
#include "reports/item_flow/item_flow_tables.h"

#include <algorithm>
#include <array>

#include "reports/item_flow/item_flow_schema.h"
#include "reports/shared/query_support.h"
#include "reports/shared/record_fields.h"
#include "reports/shared/sql_filter.h"
#include "store/local_time.h"
#include "store/number_format.h"

namespace tabrix::reports::item_flow {

namespace {

using store::DbValue;
using store::Decimal;

// The nine figures of a record, in table order, with the service's fields.
constexpr std::array<std::pair<const char*, const char*>, 9> kFigures = {{
    {"real_trans_qty", "realTransQty"},
    {"avg_price", "avgPrice"},
    {"cost_price", "costPrice"},
    {"cost_amt", "costAmt"},
    {"total_amt", "totalAmt"},
    {"profit", "profit"},
    {"profit_rate", "profitRate"},
    {"un_tax_cost_amt", "unTaxCostAmt"},
    {"cost_tax_amt", "costTaxAmt"},
}};

// One record, read and checked but not yet written. figures follows the order of kFigures, which
// is also the order insert_sql names the columns in, so an index means the same figure in both
// places.
struct StoredRow {
  std::string item_code, item_name, self_num, specification, cate_name, vendor_name, color, size, unit_name;
  std::array<double, kFigures.size()> figures{};
};

// Colour and size: empty when missing or null, else the value as text, trimmed (0 gives "0").
std::string variant_text(const Json& record, const char* key) { return trimmed(record_text(record, key)); }

// Builds the insert from kFigures, so a figure added there reaches the column list, the
// placeholders and the update part together. The thirteen fixed columns are counted by hand in the
// placeholder number: 13 + 9 figures = 22.
std::string insert_sql() {
  std::string columns =
      "store_id, store_name, download_date, order_type, item_code, item_name, self_num, specification, cate_name, "
      "vendor_name, color, size, unit_name";
  for (const auto& [column, field] : kFigures) columns += std::string(", ") + column;
  // The conflict columns must match a unique key of the table, or SQLite rejects the statement. As
  // the day is deleted first, a conflict can only come from two records of the same answer; the
  // later one then overwrites the columns outside the key.
  std::string sql = "INSERT INTO item_flow_daily (" + columns + ") VALUES (" + placeholders(13 + kFigures.size()) +
                    ") ON CONFLICT (store_id, download_date, order_type, item_code, self_num, vendor_name, item_name, "
                    "specification, color, size) DO UPDATE SET store_name = excluded.store_name, "
                    "cate_name = excluded.cate_name, unit_name = excluded.unit_name";
  for (const auto& [column, field] : kFigures) sql += std::string(", ") + column + " = excluded." + column;
  return sql;
}

// The condition shared by the range queries. with_search is false for the vendor list and the
// daily totals, which must cover all items whatever is typed in the item search.
SqlFilter where_of(const FlowFilter& filter, bool with_search) {
  SqlFilter sql;
  sql.between("download_date", filter.start_date, filter.end_date)
      .equals("order_type", order_type_or_default(filter.order_type))
      .in("store_id", filter.store_ids)
      .equals("vendor_name", filter.vendor_name);
  if (with_search) sql.contains_any({"item_code", "item_name", "self_num"}, filter.item_search);
  return sql;
}

Json number_of(const Decimal& value) { return value.to_double(); }
// Keeps "no rows" apart from a real sum of zero: null stays null in the JSON.
Json sum_or_null(const DbValue& value) {
  if (value.is_null()) return nullptr;
  return number_of(store::_to_decimal(value));
}

// weighted ÷ quantity to 6 places, 0 without a quantity.
Decimal weighted_price(const DbValue& weighted, const Decimal& quantity) {
  // Receipts and returns can cancel out: +10 and -10 give a quantity of 0, and the division below
  // would have no divisor.
  if (quantity.is_zero()) return Decimal();
  return (store::_to_decimal(weighted) / quantity).round_half_up(6);
}

// profit ÷ amount × 100 to 4 places, 0 without an amount.
Decimal margin(const Decimal& profit, const Decimal& amount) {
  if (amount.is_zero()) return Decimal();
  // A profit of 25 on an amount of 200 gives 12.5, a percentage and not a fraction. One of 1 on 3
  // gives 33.3333.
  return (profit / amount * Decimal(100)).round_half_up(4);
}

}  // namespace

// Writers, markers and filters all go through this one default, so a day stored with an empty type
// is found again when asked for by "CInReturn".
std::string order_type_or_default(const std::string& order_type) {
  return order_type.empty() ? "CInReturn" : order_type;
}

ItemFlowTables::ItemFlowTables(store::DatabaseManager& database) : db_(database) {}

// The order type becomes an extra key of the marker table, so a day marked for "CIn" says nothing
// about "CReturn". The clock is handed over as a function, not as a time fixed here.
store::MarkerTable ItemFlowTables::markers(const std::string& order_type) const {
  return store::MarkerTable(db_, kMarkerTable,
                            {.remark = store::MarkerTableOptions::Remark::ReplaceRow,
                             .extra_key = std::make_pair(std::string("order_type"), order_type_or_default(order_type)),
                             .now = store::local_iso_now_micro});
}

void ItemFlowTables::mark_item_flow_downloaded(const std::string& store_id, const std::string& store_name,
                                               const std::string& date_string, const std::string& order_type) {
  markers(order_type).mark(store_id, store_name, date_string);
}

bool ItemFlowTables::is_item_flow_day_downloaded(const std::string& store_id, const std::string& date_string,
                                                 const std::string& order_type) const {
  return markers(order_type).is_marked(store_id, date_string);
}

// Works on the markers only. The stored rows of those days stay readable until a new download
// replaces them through upsert_item_flow_records.
void ItemFlowTables::clear_item_flow_downloaded_dates(const std::string& store_id, const std::string& start_date,
                                                      const std::string& end_date, const std::string& order_type,
                                                      const std::vector<std::string>& store_ids) {
  markers(order_type).clear(store_id, start_date, end_date, store_ids);
}

// Works in two passes: the records are first converted to StoredRow, then written in one
// transaction. It sets no marker, so the caller has to call mark_item_flow_downloaded as well for
// the day to count as downloaded.
void ItemFlowTables::upsert_item_flow_records(const std::string& store_id, const std::string& store_name,
                                              const std::string& date_string, const std::string& order_type_in,
                                              const std::vector<Json>& records) {
  const std::string order_type = order_type_or_default(order_type_in);
  // Everything is read before the first write: a bad figure leaves the day as it was.
  std::vector<StoredRow> rows;
  for (const auto& record : records) {
    StoredRow row;
    row.item_name = trimmed(record_text(record, "itemName"));
    // The service's own total line would be stored as an item and double the sums.
    if (row.item_name == "合计") continue;
    row.item_code = trimmed(record_text(record, "itemCode"));
    // One of the two is enough to keep a record: an item without a barcode but with a name is
    // still stored.
    if (row.item_code.empty() && row.item_name.empty()) continue;
    row.self_num = trimmed(record_text(record, "selfNum"));
    row.vendor_name = trimmed(record_text(record, "vendorName"));
    row.color = variant_text(record, "color");
    row.size = variant_text(record, "size");
    row.specification = record_text(record, "specification");
    row.cate_name = record_text(record, "cateName");
    row.unit_name = record_text(record, "unitName");
    for (std::size_t i = 0; i < kFigures.size(); ++i) row.figures[i] = record_number(record, kFigures[i].second);
    rows.push_back(std::move(row));
  }

  static const std::string insert = insert_sql();
  db_.transaction([&] {
    // Deleting first removes items that the new answer no longer contains, which the upsert alone
    // would leave behind. An empty answer therefore empties the day.
    db_.execute("DELETE FROM item_flow_daily WHERE store_id = ? AND download_date = ? AND order_type = ?",
                {store_id, date_string, order_type});
    std::vector<DbValue> params;
    for (const auto& row : rows) {
      // Values are bound by position, so this list must follow the fixed column list in
      // insert_sql; the figures are appended after it.
      params = {store_id,      store_name,        date_string,     order_type,     row.item_code,
                row.item_name, row.self_num,      row.specification, row.cate_name, row.vendor_name,
                row.color,     row.size,          row.unit_name};
      for (double figure : row.figures) params.emplace_back(figure);
      db_.execute(insert, params);
    }
  });
}

// SQL sums per group, then this method derives the unit prices and the margin and sorts. Prices
// are weighted by quantity: 10 pieces at 2 and 30 at 4 give (20 + 120) / 40 = 3.5, where a plain
// average would give 3.
std::vector<Json> ItemFlowTables::get_item_flow_records(const FlowFilter& filter) {
  const SqlFilter where = where_of(filter, true);
  // Rows merge only when all eight grouped texts match, which folds colours, sizes and days
  // together. unit_name is outside the group, so MAX picks one unit where the rows differ.
  const auto rows = db_.query(
      "SELECT store_id, store_name, item_code, item_name, self_num, specification, cate_name, vendor_name, "
      "MAX(unit_name) AS unit_name, decimal_sum(real_trans_qty) AS real_trans_qty, "
      "decimal_sum(avg_price * real_trans_qty) AS weighted_avg_price, "
      "decimal_sum(cost_price * real_trans_qty) AS weighted_cost_price, decimal_sum(cost_amt) AS cost_amt, "
      "decimal_sum(total_amt) AS total_amt, decimal_sum(profit) AS profit, "
      "decimal_sum(un_tax_cost_amt) AS un_tax_cost_amt, decimal_sum(cost_tax_amt) AS cost_tax_amt "
      "FROM item_flow_daily WHERE " +
          where.where() +
          " GROUP BY store_id, store_name, item_code, item_name, self_num, specification, cate_name, vendor_name",
      where.params());

  // Carries the sort keys beside the finished record, so that sorting compares the Decimal cost
  // and not the double in the JSON.
  struct Keyed {
    Decimal cost;
    std::string item_name;
    Json record;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(rows.size());
  for (const auto& row : rows) {
    const Decimal quantity = store::_to_decimal(row["real_trans_qty"]);
    const Decimal cost = store::_to_decimal(row["cost_amt"]);
    const Decimal amount = store::_to_decimal(row["total_amt"]);
    const Decimal profit = store::_to_decimal(row["profit"]);
    Json record = Json::object();
    for (const char* column :
         {"store_id", "store_name", "item_code", "item_name", "self_num", "specification", "cate_name", "vendor_name"}) {
      record[column] = row[column].as_text();
    }
    record["real_trans_qty"] = number_of(quantity);
    record["unit_name"] = row["unit_name"].as_text();
    record["avg_price"] = number_of(weighted_price(row["weighted_avg_price"], quantity));
    record["cost_price"] = number_of(weighted_price(row["weighted_cost_price"], quantity));
    record["cost_amt"] = number_of(cost);
    record["total_amt"] = number_of(amount);
    record["profit"] = number_of(profit);
    // The margin is worked out from the summed profit and amount; the stored daily profit_rate is
    // not read, since rates of different days cannot be added.
    record["profit_rate"] = number_of(margin(profit, amount));
    record["un_tax_cost_amt"] = number_of(store::_to_decimal(row["un_tax_cost_amt"]));
    record["cost_tax_amt"] = number_of(store::_to_decimal(row["cost_tax_amt"]));
    keyed.push_back({cost, row["item_name"].as_text(), std::move(record)});
  }
  // Rows equal in both cost and name keep the order in which the query returned them.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.cost != b.cost) return a.cost > b.cost;
    return a.item_name < b.item_name;
  });
  std::vector<Json> out;
  out.reserve(keyed.size());
  for (auto& entry : keyed) out.push_back(std::move(entry.record));
  return out;
}

// Uses the same condition as get_item_flow_records, item search included, so the totals cover
// exactly the rows listed there.
Json ItemFlowTables::get_item_flow_summary(const FlowFilter& filter) {
  const SqlFilter where = where_of(filter, true);
  const auto row = db_.query_one(
      "SELECT decimal_sum(real_trans_qty) AS ttl_real_trans_qty, decimal_sum(cost_amt) AS ttl_cost_amt, "
      "decimal_sum(total_amt) AS ttl_total_amt, decimal_sum(profit) AS ttl_profit, "
      "decimal_sum(un_tax_cost_amt) AS ttl_un_tax_cost_amt, decimal_sum(cost_tax_amt) AS ttl_cost_tax_amt "
      "FROM item_flow_daily WHERE " +
          where.where(),
      where.params());
  Json totals = Json::object();
  for (const char* key : {"ttl_real_trans_qty", "ttl_cost_amt", "ttl_total_amt", "ttl_profit"}) {
    totals[key] = row ? sum_or_null((*row)[key]) : Json(nullptr);
  }
  const Decimal profit = row ? store::_to_decimal((*row)["ttl_profit"]) : Decimal();
  const Decimal amount = row ? store::_to_decimal((*row)["ttl_total_amt"]) : Decimal();
  // The overall margin weighs each row by its amount: profits of 10 on 100 and 10 on 300 give 20 /
  // 400 = 5, not the mean of the two rates.
  totals["ttl_profit_rate"] = number_of(margin(profit, amount));
  for (const char* key : {"ttl_un_tax_cost_amt", "ttl_cost_tax_amt"}) {
    totals[key] = row ? sum_or_null((*row)[key]) : Json(nullptr);
  }
  return totals;
}

// Lists the vendors to choose from. The item search does not narrow the list, but a vendor name
// set in the filter does, so a full list needs that left empty.
std::vector<std::string> ItemFlowTables::get_item_flow_vendor_names(const FlowFilter& filter) {
  const SqlFilter where = where_of(filter, false);
  std::vector<std::string> names;
  for (const auto& row : db_.query("SELECT DISTINCT vendor_name FROM item_flow_daily WHERE " + where.where() +
                                       " AND vendor_name IS NOT NULL AND TRIM(vendor_name) != '' ORDER BY vendor_name",
                                   where.params())) {
    names.push_back(row.at(0).as_text());
  }
  return names;
}

std::vector<store::DbRow> ItemFlowTables::get_item_flow_daily_totals(const FlowFilter& filter) {
  const SqlFilter where = where_of(filter, false);
  // store_name is taken by MAX instead of being grouped, so a store whose name differs between
  // rows still gives one row per day.
  return db_.query(
      "SELECT download_date, store_id, MAX(store_name) AS store_name, decimal_sum(real_trans_qty) AS real_trans_qty, "
      "decimal_sum(cost_amt) AS cost_amt FROM item_flow_daily WHERE " +
          where.where() + " GROUP BY download_date, store_id ORDER BY store_id, download_date",
      where.params());
}

std::vector<store::DbRow> ItemFlowTables::get_item_flow_daily_vendor_totals(const FlowFilter& filter) {
  const SqlFilter where = where_of(filter, false);
  // Only the combined receipts-and-returns flow has halves; the other types leave them 0.
  const bool halves = order_type_or_default(filter.order_type) == "CInReturn";
  // For quantities 10, -3 and 5 the net is 12, the receipts 15 and the returns 3. Quantity and
  // cost are tested each by its own sign. Both forms yield the same four column names, so readers
  // need not know the order type, and both end in a space because FROM follows directly.
  const std::string split =
      halves ? "decimal_sum(CASE WHEN real_trans_qty > 0 THEN real_trans_qty END) AS in_real_trans_qty, "
               "decimal_sum(CASE WHEN cost_amt > 0 THEN cost_amt END) AS in_cost_amt, "
               "decimal_sum(CASE WHEN real_trans_qty < 0 THEN -real_trans_qty END) AS return_real_trans_qty, "
               "decimal_sum(CASE WHEN cost_amt < 0 THEN -cost_amt END) AS return_cost_amt "
             : "0 AS in_real_trans_qty, 0 AS in_cost_amt, 0 AS return_real_trans_qty, 0 AS return_cost_amt ";
  return db_.query(
      "SELECT download_date, store_id, MAX(store_name) AS store_name, vendor_name, "
      "decimal_sum(real_trans_qty) AS real_trans_qty, decimal_sum(cost_amt) AS cost_amt, " +
          split + "FROM item_flow_daily WHERE " + where.where() +
          " GROUP BY download_date, store_id, vendor_name ORDER BY store_id, download_date, vendor_name",
      where.params());
}

// Vendor and item search play no part here: a marker stands for a whole store day of one order
// type.
store::StoreDays ItemFlowTables::get_item_flow_downloaded_dates(const FlowFilter& filter) const {
  return markers(filter.order_type).marked_store_days(filter.start_date, filter.end_date, filter.store_ids);
}

}  // namespace tabrix::reports::item_flow
