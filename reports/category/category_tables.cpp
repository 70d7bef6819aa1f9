#include "reports/category/category_tables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

#include "reports/category/category_schema.h"
#include "reports/shared/monthly_first.h"
#include "reports/shared/record_fields.h"
#include "store/marker_table.h"
#include "store/number_format.h"

namespace tabrix::reports::category {

namespace {

using store::DbValue;
using store::Decimal;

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

std::string insert_sql(const std::string& table, const std::string& period_column, const std::string& on_conflict) {
  std::string columns = "store_id, store_name, " + period_column +
                        ", parent_category, category_code, category_name, brand_name, vendor_name";
  for (const auto& [column, field] : kRecordFigures) columns += std::string(", ") + column;
  columns += ", order_count, stock_amount, order_channel, download_flag";
  const std::size_t count = static_cast<std::size_t>(std::count(columns.begin(), columns.end(), ',')) + 1;
  return "INSERT INTO " + table + " (" + columns + ") VALUES (" + placeholders(count) + ")" + on_conflict;
}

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

// The aggregation over either table. Figures are summed exactly (decimal_sum); the mean of
// the service's rate stays a plain average as the service's own figure.
std::string aggregation_sql(const std::string& table, const std::string& period_column, std::size_t store_count,
                            bool filtered) {
  std::string sql =
      "SELECT parent_category, MAX(category_code) AS category_code, category_name, "
      "decimal_sum(quantity) AS total_quantity, decimal_sum(sales_qty) AS sales_qty, "
      "decimal_sum(sales_amt) AS sales_amt, decimal_sum(return_qty) AS return_qty, "
      "decimal_sum(return_amt) AS return_amt, decimal_sum(void_qty) AS void_qty, decimal_sum(void_amt) AS void_amt, "
      "decimal_sum(cost) AS total_cost, decimal_sum(amount) AS total_amount, decimal_sum(gain) AS total_gain, "
      "AVG(gain_amt_rate) AS gain_amt_rate, SUM(order_count) AS total_orders, MAX(stock_amount) AS max_stock_amount, "
      "MAX(order_channel) AS order_channel, MAX(download_flag) AS download_flag FROM " +
      table + " WHERE store_id IN (" + placeholders(store_count) + ") AND ";
  sql += period_column == "month_key" ? "month_key = ?" : "download_date BETWEEN ? AND ?";
  sql += " AND (category_name IS NULL OR category_name != '合计')";
  if (filtered) sql += " AND category_name = ?";
  // The exact sums come back as texts: order by their value, not their spelling.
  sql += " GROUP BY parent_category, category_name ORDER BY CAST(total_amount AS REAL) DESC";
  return sql;
}

// A figure of an aggregate row read as "first (or second)": the first key's value when it is
// not zero, else the second's, else 0.
Decimal first_or_second(const AggregateRow& row, const char* first, const char* second) {
  const Decimal value = store::_to_decimal(row[first]);
  if (!value.is_zero() || second == nullptr) return value;
  return store::_to_decimal(row[second]);
}

// One merged monthly row while the aggregate rows are folded together.
struct MonthlyRow {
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
  const auto point = text.find('.');
  return store::_to_decimal(point == std::string::npos ? text : text.substr(0, point));
}

}  // namespace

SeriesSource CategorySalesTables::amount_series_source(const std::string& category_name_filter) {
  SeriesSource source{kDailyTable, "amount", {"parent_category", "category_name"},
                      "(category_name IS NULL OR category_name != '合计')", {}};
  if (!category_name_filter.empty()) source.filters.emplace_back("category_name", category_name_filter);
  return source;
}

CategorySalesTables::CategorySalesTables(store::DatabaseManager& database)
    : database_(database), markers_(database, kMarkerTable) {}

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

std::string CategorySalesTables::known_store_name(const std::string& store_id) {
  return database_
      .query_value("SELECT store_name FROM sales_daily_downloads WHERE store_id = ? ORDER BY downloaded_at DESC LIMIT 1",
                   {store_id})
      .as_text();
}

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

void CategorySalesTables::upsert_monthly_records(const std::string& store_id, const std::string& store_name,
                                                 const std::string& month_key, const std::vector<AggregateRow>& rows) {
  std::vector<MonthlyRow> merged;
  std::map<std::pair<std::string, std::string>, std::size_t> index_of;
  for (const AggregateRow& row : rows) {
    const std::string parent = row["parent_category"].as_text();
    const std::string name = row["category_name"].as_text();
    if (name.empty() || name == kSummaryLineName) continue;
    const auto [found, inserted] = index_of.emplace(std::pair(parent, name), merged.size());
    const Decimal rate = store::_to_decimal(row["gain_amt_rate"]);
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
    if (!rate.is_zero()) kept.rate = kept.rate.is_zero() ? rate : (kept.rate + rate) / Decimal(2);
  }
  if (merged.empty()) return;

  static const std::string sql = insert_sql(kMonthlyTable, "month_key", "");
  database_.transaction([&] {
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

void CategorySalesTables::delete_monthly_summary(const std::string& store_id, const std::string& month_key) {
  database_.execute("DELETE FROM sales_category_monthly WHERE store_id = ? AND month_key = ?", {store_id, month_key});
}

std::vector<AggregateRow> CategorySalesTables::get_aggregated_sales(const std::string& store_id,
                                                                    const std::string& start_date,
                                                                    const std::string& end_date,
                                                                    const std::vector<std::string>& store_ids,
                                                                    const std::string& category_name_filter) {
  MonthlyFirstAggregation aggregation;
  aggregation.operation = "get_aggregated_sales";
  aggregation.monthly_table = kMonthlyTable;
  aggregation.store_ids = store_ids.empty() ? std::vector<std::string>{store_id} : store_ids;
  aggregation.build = [&](bool monthly) {
    const auto& ids = aggregation.store_ids;
    SourceQuery query;
    query.sql = aggregation_sql(monthly ? kMonthlyTable : kDailyTable, monthly ? "month_key" : "download_date",
                                ids.size(), !category_name_filter.empty());
    for (const auto& id : ids) query.params.emplace_back(id);
    if (monthly) {
      query.params.emplace_back(start_date.substr(0, 7));
    } else {
      query.params.emplace_back(start_date);
      query.params.emplace_back(end_date);
    }
    if (!category_name_filter.empty()) query.params.emplace_back(category_name_filter);
    return query;
  };
  return aggregate_monthly_first(database_, aggregation, start_date, end_date);
}

}  // namespace tabrix::reports::category
