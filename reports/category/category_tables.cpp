/*
 * Stores category sales per day and per month and reads them back as range totals. Daily records
 * are parsed into rows first and then upserted in one transaction, while aggregate rows are folded
 * in memory and replace a store's whole month. Range reads go through the rollup, whose output
 * names are the keys the monthly fold looks up. Markers, rollup and direct statements share one
 * database manager, and the summary line is kept out on writing and on reading alike.
 */
#include "reports/category/category_tables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

#include "reports/category/category_schema.h"
#include "reports/shared/query_support.h"
#include "store/rollup.h"
#include "reports/shared/record_fields.h"
#include "store/marker_table.h"
#include "store/number_format.h"

namespace tabrix::reports::category {

namespace {

using store::DbValue;
using store::Decimal;

// The same text stands as a literal in the SQL of amount_series_source and get_aggregated_sales,
// so a change here has to be made there too.
constexpr const char* kSummaryLineName = "合计";

// Service record fields of the stored figures, in table column order.
constexpr std::array<std::pair<const char*, const char*>, 11> kRecordFigures = {{
    {"quantity", "qtyCount"},
    {"sales_qty", "salesQty"},
    {"sales_amt", "salesAmt"},
    {"return_qty", "returnQty"},
    {"return_amt", "returnAmt"},
    {"void_qty", "voidQty"},
    {"void_amt", "voidAmt"},
    {"cost", "costAmt"},
    {"amount", "totalAmt"},
    {"gain", "gainAmt"},
    {"gain_amt_rate", "gainAmtRate"},
}};

// Values are bound by position: eight identity columns, the eleven of kRecordFigures, then order
// count, stock, channel and flag. Both upserts must push their values in this order. on_conflict
// is appended straight after the closing bracket, so a clause must bring its own leading space.
std::string insert_sql(const std::string& table, const std::string& period_column, const std::string& on_conflict) {
  std::string columns = "store_id, store_name, " + period_column +
                        ", parent_category, category_code, category_name, brand_name, vendor_name";
  for (const auto& [column, field] : kRecordFigures) columns += std::string(", ") + column;
  columns += ", order_count, stock_amount, order_channel, download_flag";
  // One placeholder per column, counted from the commas: 8 + 11 + 4 columns give 22 commas and so
  // 23 placeholders. This holds as long as no column entry contains a comma itself.
  const std::size_t count = static_cast<std::size_t>(std::count(columns.begin(), columns.end(), ',')) + 1;
  return "INSERT INTO " + table + " (" + columns + ") VALUES (" + placeholders(count) + ")" + on_conflict;
}

// An existing row keeps its id and has every column outside the conflict key replaced by the new
// values. The conflict columns have to match a unique key of the table, which the schema creates,
// or SQLite rejects the statement.
const std::string& daily_upsert_sql() {
  static const std::string sql = [] {
    std::string update = " ON CONFLICT (store_id, download_date, category_code, category_name) DO UPDATE SET "
                         "store_name = excluded.store_name, parent_category = excluded.parent_category, "
                         "brand_name = excluded.brand_name, vendor_name = excluded.vendor_name";
    for (const auto& [column, field] : kRecordFigures) {
      update += std::string(", ") + column + " = excluded." + column;
    }
    update += ", order_count = excluded.order_count, stock_amount = excluded.stock_amount, "
              "order_channel = excluded.order_channel, download_flag = excluded.download_flag";
    return insert_sql(kDailyTable, "download_date", update);
  }();
  return sql;
}

// A figure of an aggregate row read as "first (or second)": the first key's value when it is
// not zero, else the second's, else 0.
Decimal first_or_second(const AggregateRow& row, const char* first, const char* second) {
  // Zero counts as absent here: with total_cost 0 and cost 12.5 the result is 12.5. Without a
  // second key the first value stands, zero included.
  const Decimal value = store::_to_decimal(row[first]);
  if (!value.is_zero() || second == nullptr) return value;
  return store::_to_decimal(row[second]);
}

// One merged monthly row while the aggregate rows are folded together.
struct MonthlyRow {
  // Text fields come from the first aggregate row of a (parent, name) pair; later rows of the pair
  // change only the figures.
  std::string parent, code, name, brand, vendor, channel;
  std::array<Decimal, 10> sums;  // quantity … gain, in kRecordFigures order
  Decimal rate;
  Decimal orders;
  Decimal stock;
};

// The aggregate row's column (and older key) of each summed monthly figure.
constexpr std::array<std::pair<const char*, const char*>, 10> kMonthlySources = {{
    {"total_quantity", "quantity"},
    {"sales_qty", nullptr},
    {"sales_amt", nullptr},
    {"return_qty", nullptr},
    {"return_amt", nullptr},
    {"void_qty", nullptr},
    {"void_amt", nullptr},
    {"total_cost", "cost"},
    {"total_amount", "amount"},
    {"total_gain", "gain"},
}};

Decimal whole_part(const Decimal& value) {
  // Cut towards zero: rounding half up of |x| - 0.5 would misround, so go through the text.
  const std::string text = value.to_plain_string();
  // 12.9 becomes 12 and -3.7 becomes -3; text without a point is already whole.
  const auto point = text.find('.');
  return store::_to_decimal(point == std::string::npos ? text : text.substr(0, point));
}

}  // namespace

SeriesSource CategorySalesTables::amount_series_source(const std::string& category_name_filter) {
  // The NULL test is needed because NULL != '合计' yields NULL in SQL, which would drop rows without
  // a name.
  SeriesSource source{kDailyTable, "amount", {"parent_category", "category_name"},
                      "(category_name IS NULL OR category_name != '合计')", {}};
  if (!category_name_filter.empty()) source.filters.emplace_back("category_name", category_name_filter);
  return source;
}

CategorySalesTables::CategorySalesTables(store::DatabaseManager& database)
    : database_(database), markers_(database, kMarkerTable), rollup_(database, category_rollup()) {}

void CategorySalesTables::mark_day_downloaded(const std::string& store_id, const std::string& store_name,
                                              const std::string& date_string) {
  markers_.mark(store_id, store_name, date_string);
}

bool CategorySalesTables::is_day_downloaded(const std::string& store_id, const std::string& date_string) {
  return markers_.is_marked(store_id, date_string);
}

void CategorySalesTables::clear_downloaded_dates(const std::string& store_id, const std::string& start_date,
                                                 const std::string& end_date,
                                                 const std::vector<std::string>& store_ids) {
  markers_.clear(store_id, start_date, end_date, store_ids);
}

// Works in two passes: records become rows in memory, then all rows are written in one
// transaction. Two records with the same code and name don't add up; the later one overwrites the
// earlier. Rows stored before under other codes or names are left alone.
void CategorySalesTables::upsert_daily_records(const std::string& store_id, const std::string& store_name,
                                               const std::string& date_string, const std::vector<Json>& records) {
  // Every record is read before the first write, so a bad figure stores nothing of the day.
  std::vector<std::vector<DbValue>> rows;
  rows.reserve(records.size());
  for (const Json& record : records) {
    const std::string name = record_text(record, "cateName");
    if (name.empty() || name == kSummaryLineName) continue;
    std::vector<DbValue> row{store_id,
                             store_name,
                             date_string,
                             record_text(record, "parentCate"),
                             record_text(record, "cateCode"),
                             name,
                             record_text(record, "brandName"),
                             record_text(record, "vendorName")};
    for (const auto& [column, field] : kRecordFigures) row.emplace_back(record_number(record, field));
    // The column holds whole numbers, so a fraction is cut towards zero: 3.9 is stored as 3.
    row.emplace_back(static_cast<long long>(std::trunc(record_number(record, "orderCount"))));
    row.emplace_back(record_number(record, "stockAmount"));
    row.emplace_back(record_text(record, "orderChannel"));
    row.emplace_back("daily");
    rows.push_back(std::move(row));
  }
  if (rows.empty()) return;
  database_.transaction([&] {
    for (const auto& row : rows) database_.execute(daily_upsert_sql(), row);
  });
}

// Rows are folded by (parent, name) in order of first appearance, then the store's month is
// deleted and written anew. The caller must pass rows covering the whole month, because whatever
// was saved before is replaced and the range isn't checked here.
void CategorySalesTables::upsert_monthly_records(const std::string& store_id, const std::string& store_name,
                                                 const std::string& month_key, const std::vector<AggregateRow>& rows) {
  std::vector<MonthlyRow> merged;
  // Holds positions rather than pointers, because merged may move its elements when it grows.
  std::map<std::pair<std::string, std::string>, std::size_t> index_of;
  for (const AggregateRow& row : rows) {
    const std::string parent = row["parent_category"].as_text();
    const std::string name = row["category_name"].as_text();
    if (name.empty() || name == kSummaryLineName) continue;
    // merged.size() is the place the row gets if its pair is new; for a known pair emplace changes
    // nothing and found gives the existing place. The push_back below must therefore happen before
    // the next row is looked up.
    const auto [found, inserted] = index_of.emplace(std::pair(parent, name), merged.size());
    const Decimal rate = store::_to_decimal(row["gain_amt_rate"]);
    // Each row's orders are cut before adding: 2.6 and 2.6 give 4, not 5.
    const Decimal orders = whole_part(first_or_second(row, "total_orders", "order_count"));
    const Decimal stock = first_or_second(row, "max_stock_amount", "stock_amount");
    if (inserted) {
      MonthlyRow first{parent, row["category_code"].as_text(), name, row["brand_name"].as_text(),
                       row["vendor_name"].as_text(), row["order_channel"].as_text(), {}, rate, orders, stock};
      for (std::size_t i = 0; i < kMonthlySources.size(); ++i) {
        first.sums[i] = first_or_second(row, kMonthlySources[i].first, kMonthlySources[i].second);
      }
      merged.push_back(std::move(first));
      continue;
    }
    MonthlyRow& kept = merged[found->second];
    for (std::size_t i = 0; i < kMonthlySources.size(); ++i) {
      kept.sums[i] += first_or_second(row, kMonthlySources[i].first, kMonthlySources[i].second);
    }
    kept.orders += orders;
    kept.stock = std::max(kept.stock, stock);
    // A zero rate leaves the average untouched, and the first non-zero rate is taken as it is.
    // After that each new rate is averaged with the running value: 10, 20 and 40 give 15 and then
    // 27.5, so the result depends on row order.
    if (!rate.is_zero()) kept.rate = kept.rate.is_zero() ? rate : (kept.rate + rate) / Decimal(2);
  }
  // Returns before the delete, so input with nothing to save keeps the month already stored.
  if (merged.empty()) return;

  static const std::string sql = insert_sql(kMonthlyTable, "month_key", "");
  database_.transaction([&] {
    // Inside the transaction, so that a failing insert also brings the old month back.
    delete_monthly_summary(store_id, month_key);
    for (const MonthlyRow& row : merged) {
      std::vector<DbValue> values{store_id, store_name, month_key, row.parent, row.code, row.name, row.brand, row.vendor};
      for (const Decimal& sum : row.sums) values.emplace_back(sum.to_double());
      values.emplace_back(row.rate.to_double());
      values.emplace_back(static_cast<long long>(row.orders.to_double()));
      values.emplace_back(row.stock.to_double());
      values.emplace_back(row.channel);
      values.emplace_back("monthly");
      database_.execute(sql, values);
    }
  });
}

// Also run on its own when a day is marked as downloaded; a month without rows is no error.
void CategorySalesTables::delete_monthly_summary(const std::string& store_id, const std::string& month_key) {
  database_.execute("DELETE FROM sales_category_monthly WHERE store_id = ? AND month_key = ?", {store_id, month_key});
}

std::vector<AggregateRow> CategorySalesTables::get_aggregated_sales(const std::string& store_id,
                                                                    const std::string& start_date,
                                                                    const std::string& end_date,
                                                                    const std::vector<std::string>& store_ids,
                                                                    const std::string& category_name_filter) {
  using store::RollupOutput;
  store::RollupQuery query;
  query.operation = "get_aggregated_sales";
  query.store_ids = store_ids.empty() ? std::vector<std::string>{store_id} : store_ids;
  query.start_date = start_date;
  query.end_date = end_date;
  // The second argument names the column in the result. Those names are the first keys of
  // kMonthlySources and other lookups in upsert_monthly_records, so renaming one here means
  // renaming it there.
  query.outputs = {RollupOutput::key("parent_category"),
                   RollupOutput::greatest("category_code"),
                   RollupOutput::key("category_name"),
                   RollupOutput::sum("quantity", "total_quantity"),
                   RollupOutput::sum("sales_qty", "sales_qty"),
                   RollupOutput::sum("sales_amt", "sales_amt"),
                   RollupOutput::sum("return_qty", "return_qty"),
                   RollupOutput::sum("return_amt", "return_amt"),
                   RollupOutput::sum("void_qty", "void_qty"),
                   RollupOutput::sum("void_amt", "void_amt"),
                   RollupOutput::sum("cost", "total_cost"),
                   RollupOutput::sum("amount", "total_amount"),
                   RollupOutput::sum("gain", "total_gain"),
                   RollupOutput::mean("gain_amt_rate", "gain_amt_rate"),
                   RollupOutput::sum("order_count", "total_orders"),
                   RollupOutput::greatest("stock_amount", "max_stock_amount"),
                   RollupOutput::greatest("order_channel"),
                   RollupOutput::greatest("download_flag")};
  // Rows with a NULL name pass this condition; a category filter below drops them, as NULL equals
  // no value.
  query.filters = {{"category_name", "category_name IS NULL OR category_name != '合计'", {}}};
  if (!category_name_filter.empty()) {
    query.filters.push_back({"category_name", "category_name = ?", {category_name_filter}});
  }
  // Codes are not part of the group: when a category appears under several codes, its rows become
  // one and carry the greatest code.
  query.group_by = {"parent_category", "category_name"};
  query.order_by = "CAST(total_amount AS REAL) DESC, parent_category, category_name";
  auto rows = rollup_.aggregate(query);
  // The exact sums decide the order; the statement's order breaks ties the same way each time.
  std::stable_sort(rows.begin(), rows.end(), [](const AggregateRow& a, const AggregateRow& b) {
    return store::_to_decimal(a["total_amount"]) > store::_to_decimal(b["total_amount"]);
  });
  return rows;
}

}  // namespace tabrix::reports::category
