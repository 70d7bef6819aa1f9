/*
 * Keeps gross-profit figures per store and day in SQLite and reads date ranges back as sums.
 * Storing a day replaces its earlier rows in one transaction; download markers live in a separate
 * table and are set by a separate call, so storing figures does not mark the day. Store lines and
 * totals are read through the same filter and the same list of sums, which makes them cover the
 * same rows. The profit rate of a range is worked out from its sums, not taken from the stored
 * daily rates.
 */
#include "reports/store_profit/store_profit_tables.h"

#include <algorithm>
#include <array>

#include "reports/shared/query_support.h"
#include "reports/shared/record_fields.h"
#include "reports/store_profit/store_profit_endpoint.h"
#include "reports/store_profit/store_profit_schema.h"
#include "store/local_time.h"
#include "store/number_format.h"

namespace tabrix::reports::store_profit {

namespace {

using store::DbValue;
using store::Decimal;

// Stored figure columns and the record fields they come from, in table order.
constexpr std::array<std::pair<const char*, const char*>, 11> kFigureFields = {{
    {"sales_amt", "salesAmt"},
    {"un_tax_sales_amt", "unTaxSalesAmt"},
    {"sales_tax_amt", "salesTaxAmt"},
    {"sales_qty", "salesQty"},
    {"cost_amt", "costAmt"},
    {"un_tax_cost_amt", "unTaxCostAmt"},
    {"cost_tax_amt", "costTaxAmt"},
    {"profit_amt", "profitAmt"},
    {"profit_rate", "profitRate"},
    {"un_profit_amt", "unProfitAmt"},
    {"un_profit_rate", "unProfitRate"},
}};

// Columns and question marks grow in one loop, 3 fixed plus 11 figures, so both come to 14.
// Parameters must be bound in this order: id, name, date, then the figures as kFigureFields lists
// them.
std::string insert_sql() {
  std::string columns = "store_id, store_name, download_date";
  std::string marks = "?, ?, ?";
  for (const auto& [column, field] : kFigureFields) {
    columns += std::string(", ") + column;
    marks += ", ?";
  }
  return "INSERT OR REPLACE INTO store_profit (" + columns + ") VALUES (" + marks + ")";
}

// The eight report sums of the rows the filter selects.
constexpr const char* kSums =
    "decimal_sum(sales_amt) AS sales_amt, decimal_sum(sales_qty) AS sales_qty, "
    "decimal_sum(cost_amt) AS cost_amt, decimal_sum(profit_amt) AS profit_amt, "
    "decimal_sum(un_tax_cost_amt) AS un_tax_cost_amt, decimal_sum(cost_tax_amt) AS cost_tax_amt, "
    "decimal_sum(un_tax_sales_amt) AS un_tax_sales_amt, decimal_sum(sales_tax_amt) AS sales_tax_amt";

// The condition text and its parameters belong together: their order must match, and any further
// condition has to extend both.
struct RangeFilter {
  std::string where;
  std::vector<DbValue> params;
};
RangeFilter range_filter(const std::string& start_date, const std::string& end_date,
                         const std::vector<std::string>& store_ids) {
  // Both end dates are included. The dates are compared as text, which follows the calendar only
  // because they are written as YYYY-MM-DD.
  RangeFilter filter{" WHERE download_date BETWEEN ? AND ?", {start_date, end_date}};
  // No ids means no store condition, so every store in the table is selected. Two ids add two
  // placeholders and two parameters.
  if (!store_ids.empty()) {
    filter.where += " AND store_id IN (" + placeholders(store_ids.size()) + ")";
    for (const auto& id : store_ids) filter.params.emplace_back(id);
  }
  return filter;
}

// Reads the sums by the aliases given in kSums, so a query whose rows come here must select all
// eight.
StoreProfitAmounts amounts_of(const store::DbRow& row) {
  StoreProfitAmounts out;
  out.sales_amt = store::_to_decimal(row["sales_amt"]);
  out.sales_qty = store::_to_decimal(row["sales_qty"]);
  out.cost_amt = store::_to_decimal(row["cost_amt"]);
  out.profit_amt = store::_to_decimal(row["profit_amt"]);
  out.un_tax_cost_amt = store::_to_decimal(row["un_tax_cost_amt"]);
  out.cost_tax_amt = store::_to_decimal(row["cost_tax_amt"]);
  out.un_tax_sales_amt = store::_to_decimal(row["un_tax_sales_amt"]);
  out.sales_tax_amt = store::_to_decimal(row["sales_tax_amt"]);
  return out;
}

}  // namespace

StoreProfitTables::StoreProfitTables(store::DatabaseManager& database)
    : db_(database),
      markers_(database, kMarkerTable,
               store::MarkerTableOptions{store::MarkerTableOptions::Remark::ReplaceRow, std::nullopt,
                                         store::local_iso_now_micro}) {}

void StoreProfitTables::mark_store_profit_downloaded(const std::string& store_id, const std::string& store_name,
                                                     const std::string& date_string) {
  markers_.mark(store_id, store_name, date_string);
}

bool StoreProfitTables::is_store_profit_day_downloaded(const std::string& store_id, const std::string& date_string) {
  return markers_.is_marked(store_id, date_string);
}

// Goes to the marker table alone; the figures in store_profit are not touched here.
void StoreProfitTables::clear_store_profit_downloaded_dates(const std::string& store_id, const std::string& start_date,
                                                            const std::string& end_date,
                                                            const std::vector<std::string>& store_ids) {
  markers_.clear(store_id, start_date, end_date, store_ids);
}

void StoreProfitTables::upsert_store_profit_records(const std::string& store_id, const std::string& store_name,
                                                    const std::string& date_string, const std::vector<Json>& records) {
  // Every figure is read before the first write: a bad one leaves the day as it was.
  std::vector<std::array<double, kFigureFields.size()>> rows;
  for (const auto& record : records) {
    // Each record is stored under the store id passed in, whatever name it carries, so the
    // service's total line could otherwise replace the store's own figures.
    if (record_text(record, "storeName") == kServiceTotalName) continue;
    auto& figures = rows.emplace_back();
    for (std::size_t i = 0; i < kFigureFields.size(); ++i) figures[i] = record_number(record, kFigureFields[i].second);
  }
  // Returning before the delete keeps the rows already stored for this day when the answer holds
  // no store line.
  if (rows.empty()) return;
  const std::string insert = insert_sql();
  // The delete and the inserts take effect together, so an insert that fails does not leave the
  // day without its old rows.
  db_.transaction([&] {
    db_.execute("DELETE FROM store_profit WHERE store_id = ? AND download_date = ?", {store_id, date_string});
    std::vector<DbValue> params;
    for (const auto& figures : rows) {  // several lines for one store-day: the last one stays
      // Assigning afresh drops the previous line's values; otherwise the list would grow beyond
      // the 14 placeholders.
      params = {store_id, store_name, date_string};
      for (double figure : figures) params.emplace_back(figure);
      db_.execute(insert, params);
    }
  });
}

std::vector<StoreProfitLine> StoreProfitTables::get_store_profit_records(const std::string& start_date,
                                                                         const std::string& end_date,
                                                                         const std::vector<std::string>& store_ids) {
  const RangeFilter filter = range_filter(start_date, end_date, store_ids);
  std::vector<StoreProfitLine> lines;
  // Grouping includes the name, so a store whose name changed within the range gets one line for
  // each name.
  for (const auto& row : db_.query(std::string("SELECT store_id, store_name, ") + kSums + " FROM store_profit" +
                                       filter.where + " GROUP BY store_id, store_name ORDER BY store_id, store_name",
                                   filter.params)) {
    StoreProfitLine line;
    line.store_id = row["store_id"].as_text();
    line.store_name = row["store_name"].as_text();
    line.amounts = amounts_of(row);
    // Sales of zero or less leave the rate at its initial value, which also avoids dividing by
    // zero. A profit of 25 on sales of 75 gives 33.33.
    if (line.amounts.sales_amt > Decimal()) {
      line.profit_rate = (line.amounts.profit_amt / line.amounts.sales_amt * Decimal(100)).round_half_up(2);
    }
    lines.push_back(std::move(line));
  }
  // Exact sums decide the order.
  std::stable_sort(lines.begin(), lines.end(), [](const StoreProfitLine& a, const StoreProfitLine& b) {
    // Highest sales come first. The sort is stable, so stores with equal sales keep the query's
    // order by id and name.
    return a.amounts.sales_amt > b.amounts.sales_amt;
  });
  return lines;
}

StoreProfitSummary StoreProfitTables::get_store_profit_summary(const std::string& start_date,
                                                               const std::string& end_date,
                                                               const std::vector<std::string>& store_ids) {
  const RangeFilter filter = range_filter(start_date, end_date, store_ids);
  const auto row = db_.query_one(std::string("SELECT COUNT(*) AS line_count, ") + kSums + " FROM store_profit" +
                                     filter.where,
                                 filter.params);
  // Sums without GROUP BY yield one row even when nothing matches, so the count tells an empty
  // range from one whose figures add up to zero. For the empty range total_line_row receives no
  // amounts.
  if (!row || (*row)["line_count"].as_integer() == 0) return std::nullopt;
  return amounts_of(*row);
}

}  // namespace tabrix::reports::store_profit
