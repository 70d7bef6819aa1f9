/*
 * Stores item profit records by store and day and reads them back as one row per item code. A
 * write replaces the whole day in one transaction, registers its vendors and drops that month's
 * summary; a read goes through the rollup, derives prices and rates from the sums, and sorts.
 * Storing a day does not mark it as downloaded: the markers are set and cleared by their own
 * calls.
 */
#include "reports/item_profit/item_profit_tables.h"

#include <algorithm>
#include <array>
#include <set>

#include "reports/item_profit/item_profit_schema.h"
#include "reports/shared/query_support.h"
#include "reports/shared/record_fields.h"
#include "reports/shared/vendor_register.h"
#include "store/number_format.h"

namespace tabrix::reports::item_profit {

namespace {

using store::DbValue;
using store::Decimal;

// Column first, record field second. daily_insert_sql and record_values both walk this array and
// the next one, so an entry added here reaches the statement and its values at the same position;
// the table itself needs the column as well.
constexpr std::array<std::pair<const char*, const char*>, 6> kTextFields = {{
    {"item_name", "itemName"},
    {"item_code", "itemcode"},
    {"vendor_name", "vendorName"},
    {"self_num", "selfNum"},
    {"cate_code", "cateCode"},
    {"category_name", "categoryName"},
}};

// Figure columns in table order; `optional`: null when the record has no value.
struct FigureField {
  const char* column;
  const char* field;
  bool optional;
};
// The three optional figures are stored as null when absent, so a missing price stays distinct
// from a price of 0. They are also the three that aggregation_query fetches with a count for
// averaging.
constexpr std::array<FigureField, 11> kFigureFields = {{
    {"sales_price", "salesPrice", true},
    {"sales_amt", "salesAmt", false},
    {"sales_qty", "salesQty", false},
    {"cost_price", "costPrice", true},
    {"cost_amt", "costAmt", false},
    {"profit_amt", "profitAmt", false},
    {"profit_rate", "profitRate", true},
    {"untax_cost_amt", "unTaxCostAmt", false},
    {"cost_tax_amt", "costTaxAmt", false},
    {"untax_sales_amt", "unTaxSalesAmt", false},
    {"sales_tax_amt", "salesTaxAmt", false},
}};

// If one answer holds the same code and name twice, OR REPLACE lets the later row take the place
// of the earlier one, where a plain insert would fail on the unique key.
std::string daily_insert_sql() {
  std::string columns = "store_id, store_name, download_date";
  for (const auto& [column, field] : kTextFields) columns += std::string(", ") + column;
  for (const auto& figure : kFigureFields) columns += std::string(", ") + figure.column;
  columns += ", order_channel, download_flag";
  // 3 leading columns, 6 texts, 11 figures and 2 trailing columns make 22 placeholders, matching
  // the 3 values the caller puts in front plus the 19 from record_values.
  const std::size_t count = 3 + kTextFields.size() + kFigureFields.size() + 2;
  return "INSERT OR REPLACE INTO profit_daily (" + columns + ") VALUES (" + placeholders(count) + ")";
}

// The bound values of one record's row after the store, its name and the day. Reads every
// field first: a figure that is no number throws before the caller writes anything.
std::vector<DbValue> record_values(const Json& record) {
  // The order has to match the column list in daily_insert_sql: texts, figures, then the channel
  // and the flag.
  std::vector<DbValue> values;
  for (const auto& [column, field] : kTextFields) values.emplace_back(record_text(record, field));
  for (const auto& figure : kFigureFields) {
    if (figure.optional) {
      const auto number = record_optional_number(record, figure.field);
      values.push_back(number ? DbValue(*number) : DbValue());
    } else {
      values.emplace_back(record_number(record, figure.field));
    }
  }
  values.emplace_back(record_text(record, "orderChannel"));
  values.emplace_back("daily");
  return values;
}

store::RollupQuery aggregation_query(const std::vector<std::string>& store_ids, const std::string& start_date,
                                     const std::string& end_date, const std::optional<std::string>& item_code_filter,
                                     const std::optional<std::string>& vendor_name_filter) {
  using store::RollupOutput;
  store::RollupQuery query;
  query.operation = "get_aggregated_profit_sales";
  query.store_ids = store_ids;
  query.start_date = start_date;
  query.end_date = end_date;
  // The vendor is not part of the grouping, so an item bought from vendors A and B gives one row
  // that shows the greatest name, B, with the amounts of both.
  query.outputs = {RollupOutput::key("item_code"), RollupOutput::greatest("vendor_name")};
  for (const char* text : {"item_name", "self_num", "cate_code", "category_name", "order_channel"}) {
    query.outputs.push_back(RollupOutput::greatest(text));
  }
  // aggregate_row reads these totals by the names built here, and order_by refers to
  // total_sales_amt, so a change of prefix must be made in all three places.
  for (const char* figure : {"sales_amt", "sales_qty", "cost_amt", "profit_amt", "untax_cost_amt", "cost_tax_amt",
                             "untax_sales_amt", "sales_tax_amt"}) {
    query.outputs.push_back(RollupOutput::sum(figure, std::string("total_") + figure));
  }
  // Sum and count are fetched apart because averages of partial groups cannot be combined: two
  // rows averaging 3 and one row of 6 give 12 / 3 = 4, not 4.5.
  for (const char* averaged : {"sales_price", "cost_price", "profit_rate"}) {
    query.outputs.push_back(RollupOutput::sum(averaged, std::string("sum_") + averaged));
    query.outputs.push_back(RollupOutput::count(averaged, std::string("count_") + averaged));
  }
  // The code is compared exactly as given, while the vendor value is trimmed to suit the column
  // expression it is compared with. Both are bound as parameters, so quotes in a name do no harm
  // to the statement.
  if (item_code_filter) query.filters.push_back({"item_code", "item_code = ?", {*item_code_filter}});
  if (vendor_name_filter) {
    query.filters.push_back({"vendor_name", std::string(kTrimmedVendorColumn) + " = ?", {trimmed(*vendor_name_filter)}});
  }
  query.group_by = {"item_code"};
  // Compared as text, 9 would rank above 10, hence the cast. Equal amounts fall back to the item
  // code, which keeps the order repeatable.
  query.order_by = "CAST(total_sales_amt AS REAL) DESC, item_code";
  return query;
}

// Returns no value when nothing was counted, which also rules out a division by zero.
std::optional<Decimal> average(const store::DbRow& row, const std::string& name) {
  const long long count = row["count_" + name].as_integer();
  if (count <= 0) return std::nullopt;
  return store::_to_decimal(row["sum_" + name]) / Decimal(count);
}

ProfitAggregateRow aggregate_row(const store::DbRow& row) {
  ProfitAggregateRow out;
  out.item_code = row["item_code"].as_text();
  out.item_name = row["item_name"].as_text();
  out.vendor_name = row["vendor_name"].as_text();
  out.self_num = row["self_num"].as_text();
  out.cate_code = row["cate_code"].as_text();
  out.category_name = row["category_name"].as_text();
  out.order_channel = row["order_channel"].as_text();
  out.total_sales_amt = store::_to_decimal(row["total_sales_amt"]);
  out.total_sales_qty = store::_to_decimal(row["total_sales_qty"]);
  out.total_cost_amt = store::_to_decimal(row["total_cost_amt"]);
  out.total_profit_amt = store::_to_decimal(row["total_profit_amt"]);
  out.total_untax_cost_amt = store::_to_decimal(row["total_untax_cost_amt"]);
  out.total_cost_tax_amt = store::_to_decimal(row["total_cost_tax_amt"]);
  out.total_untax_sales_amt = store::_to_decimal(row["total_untax_sales_amt"]);
  out.total_sales_tax_amt = store::_to_decimal(row["total_sales_tax_amt"]);
  // The price is weighted by quantity: 10 units for 30 and 5 units for 30 give 60 / 15 = 4, where
  // the plain mean of the prices 3 and 6 would be 4.5. When the net quantity is zero or negative
  // the division has no useful result, so the mean of the stored prices stands in.
  if (out.total_sales_qty > Decimal()) {
    out.avg_sales_price = out.total_sales_amt / out.total_sales_qty;
    out.avg_cost_price = out.total_cost_amt / out.total_sales_qty;
  } else {
    out.avg_sales_price = average(row, "sales_price");
    out.avg_cost_price = average(row, "cost_price");
  }
  // The rate is a percentage: a profit of 25 on sales of 200 gives 25 / 200 * 100 = 12.5. The
  // fallback average is not multiplied by 100, so stored rates are taken to be percentages
  // already.
  if (out.total_sales_amt > Decimal()) {
    out.avg_profit_rate = out.total_profit_amt / out.total_sales_amt * Decimal(100);
  } else {
    out.avg_profit_rate = average(row, "profit_rate");
  }
  return out;
}

// The monthly columns are REAL, so the decimal becomes a double here; a missing value is bound as
// null, not as 0.
DbValue optional_value(const std::optional<Decimal>& value) { return value ? DbValue(value->to_double()) : DbValue(); }

}  // namespace

ItemProfitTables::ItemProfitTables(store::DatabaseManager& database)
    : db_(database), markers_(database, kMarkerTable), rollup_(database, item_profit_rollup()) {}

void ItemProfitTables::mark_profit_day_downloaded(const std::string& store_id, const std::string& store_name,
                                                  const std::string& date_string) {
  markers_.mark(store_id, store_name, date_string);
}

bool ItemProfitTables::is_profit_day_downloaded(const std::string& store_id, const std::string& date_string) {
  return markers_.is_marked(store_id, date_string);
}

// Works on the markers only. The rows in profit_daily stay until upsert_profit_daily_records
// replaces their day.
void ItemProfitTables::clear_profit_downloaded_dates(const std::string& store_id, const std::string& start_date,
                                                     const std::string& end_date,
                                                     const std::vector<std::string>& store_ids) {
  markers_.clear(store_id, start_date, end_date, store_ids);
}

void ItemProfitTables::upsert_profit_daily_records(const std::string& store_id, const std::string& store_name,
                                                   const std::string& date_string, const std::vector<Json>& records) {
  // All rows are built before the transaction opens, so a record with a bad figure throws while
  // the stored day is still untouched.
  std::vector<std::vector<DbValue>> rows;
  std::set<std::string> vendors;
  rows.reserve(records.size());
  for (const auto& record : records) {
    std::vector<DbValue> row{store_id, store_name, date_string};
    std::vector<DbValue> values = record_values(record);
    row.insert(row.end(), std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
    rows.push_back(std::move(row));
    // Names are trimmed and collected in a set, so a vendor with many items, or with stray spaces
    // around its name, is registered once.
    const std::string vendor = trimmed(record_text(record, "vendorName"));
    if (!vendor.empty()) vendors.insert(vendor);
  }
  // An empty answer changes nothing: the stored day and the month's summary both stay.
  if (rows.empty()) return;
  const std::string insert = daily_insert_sql();
  // The delete, the inserts, the vendors and the month's summary belong to one transaction, so a
  // failure halfway brings back the old day instead of leaving part of the new one.
  db_.transaction([&] {
    // The day's answer replaces the day: an item the service renamed or dropped since the
    // last download must not stay counted.
    db_.execute("DELETE FROM profit_daily WHERE store_id = ? AND download_date = ?", {store_id, date_string});
    for (const auto& row : rows) db_.execute(insert, row);
    VendorRegister(db_)._upsert_vendors(vendors);
    // A summary of this month no longer matches the day just written. The key is cut from the
    // date, 2024-05-17 giving 2024-05, so date_string must start with the year and month in that
    // form.
    delete_profit_monthly(store_id, date_string.substr(0, 7));
  });
}

// Opens no transaction of its own; both upserts call it inside theirs.
void ItemProfitTables::delete_profit_monthly(const std::string& store_id, const std::string& month_key) {
  db_.execute("DELETE FROM profit_monthly WHERE store_id = ? AND month_key = ?", {store_id, month_key});
}

void ItemProfitTables::upsert_profit_monthly_records(const std::string& store_id, const std::string& store_name,
                                                     const std::string& month_key,
                                                     const std::vector<ProfitAggregateRow>& rows) {
  // Returns before the delete, so an empty list cannot be used to clear a month;
  // delete_profit_monthly does that.
  if (rows.empty()) return;
  // Unlike the daily statement, these 22 columns are written out by hand, and the values bound
  // below must keep the same number and order.
  static const std::string insert =
      "INSERT OR REPLACE INTO profit_monthly (store_id, store_name, month_key, item_name, item_code, vendor_name, "
      "self_num, cate_code, category_name, avg_sales_price, total_sales_amt, total_sales_qty, avg_cost_price, "
      "total_cost_amt, total_profit_amt, avg_profit_rate, total_untax_cost_amt, total_cost_tax_amt, "
      "total_untax_sales_amt, total_sales_tax_amt, order_channel, download_flag) VALUES (" +
      placeholders(22) + ")";
  db_.transaction([&] {
    // OR REPLACE would overwrite only rows with a matching code and name, so items that are gone
    // from the new summary have to be deleted first.
    delete_profit_monthly(store_id, month_key);
    for (const auto& row : rows) {
      db_.execute(insert, {store_id, store_name, month_key, row.item_name, row.item_code, row.vendor_name,
                           row.self_num, row.cate_code, row.category_name, optional_value(row.avg_sales_price),
                           row.total_sales_amt.to_double(), row.total_sales_qty.to_double(),
                           optional_value(row.avg_cost_price), row.total_cost_amt.to_double(),
                           row.total_profit_amt.to_double(), optional_value(row.avg_profit_rate),
                           row.total_untax_cost_amt.to_double(), row.total_cost_tax_amt.to_double(),
                           row.total_untax_sales_amt.to_double(), row.total_sales_tax_amt.to_double(),
                           row.order_channel, "monthly"});
    }
  });
}

std::vector<ProfitAggregateRow> ItemProfitTables::get_aggregated_profit_sales(
    const std::string& store_id, const std::string& start_date, const std::string& end_date,
    const std::vector<std::string>& store_ids, const std::optional<std::string>& item_code_filter,
    const std::optional<std::string>& vendor_name_filter) {
  // store_id counts only when store_ids is empty; otherwise the list alone decides. Repeats are
  // dropped in order of first appearance, so 7, 9, 7 becomes 7, 9 and no store is named twice in
  // the query.
  std::vector<std::string> stores;
  for (const auto& id : store_ids.empty() ? std::vector<std::string>{store_id} : store_ids) {
    if (std::find(stores.begin(), stores.end(), id) == stores.end()) stores.push_back(id);
  }
  std::vector<ProfitAggregateRow> rows;
  for (const auto& row : rollup_.aggregate(
           aggregation_query(stores, start_date, end_date, item_code_filter, vendor_name_filter))) {
    rows.push_back(aggregate_row(row));
  }
  // Exact figures decide the order (the statement orders by the sum's text).
  std::stable_sort(rows.begin(), rows.end(), [](const ProfitAggregateRow& a, const ProfitAggregateRow& b) {
    // The sort is stable, so items with equal totals keep the item code order of the statement.
    return a.total_sales_amt > b.total_sales_amt;
  });
  return rows;
}

}  // namespace tabrix::reports::item_profit
