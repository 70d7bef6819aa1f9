/*
 * Builds trend figures with one grouped query over a report's daily table, then sums the rows in
 * memory in two ways. The per-store lines round each store's row before adding it; the combined
 * line first adds the stores together for each row key and rounds after that. Both start from the
 * exact sums of decimal_sum, so they can differ by rounding. Days without rows keep a zero figure,
 * which keeps every line as long as the list of days.
 */
#include "reports/shared/daily_series.h"

#include <map>
#include <stdexcept>

#include "reports/shared/query_support.h"
#include "store/decimal.h"
#include "store/local_time.h"
#include "store/number_format.h"

namespace tabrix::reports {

namespace {

using store::Decimal;

Decimal shown(const Decimal& value, std::optional<int> places) {
  return places ? value.round_half_up(*places) : value;
}

// The "?" marks appear in the order store ids, start, end, filters, predicates, and daily_series
// fills its parameters in that same order; a change here needs the matching change there. The
// group columns follow the day and store columns in the SELECT list, which is why their values are
// read from position 2 on.
std::string query_text(const SeriesSource& source, std::size_t store_count) {
  std::string groups;
  for (const auto& column : source.group_columns) groups += ", " + store::checked_identifier(column);
  std::string sql = "SELECT download_date, store_id" + groups + ", decimal_sum(" +
                    store::checked_identifier(source.figure) + ") AS figure FROM " +
                    store::checked_identifier(source.table) + " WHERE store_id IN (" + placeholders(store_count) +
                    ") AND download_date BETWEEN ? AND ?";
  // Joined with a bare AND, as are the predicates below, so a condition with an OR at its top
  // level must bring its own parentheses.
  if (!source.condition.empty()) sql += " AND " + source.condition;
  for (const auto& [expression, value] : source.filters) sql += " AND " + expression + " = ?";
  for (const auto& [condition, value] : source.predicates) sql += " AND " + condition;
  return sql + " GROUP BY download_date, store_id" + groups;
}

}  // namespace

DailySeries daily_series(store::DatabaseManager& database, const SeriesSource& source, const std::string& start,
                         const std::string& end, const std::vector<std::string>& store_ids,
                         std::optional<int> places) {
  const auto first = store::parse_iso_date(start);
  const auto last = store::parse_iso_date(end);
  if (!first || !last) throw std::invalid_argument("日期格式应为 YYYY-MM-DD: " + start + " / " + end);
  if (store_ids.empty()) throw std::invalid_argument("没有店铺");

  DailySeries series;
  std::map<std::string, std::size_t> day_index;
  for (auto day = *first; day <= *last; day = store::next_day(day)) {
    day_index.emplace(store::format_iso_date(day), series.days.size());
    series.days.push_back(store::format_iso_date(day));
  }
  std::map<std::string, std::size_t> store_index;
  for (const auto& id : store_ids) store_index.emplace(id, store_index.size());

  std::vector<store::DbValue> params(store_ids.begin(), store_ids.end());
  params.emplace_back(start);
  params.emplace_back(end);
  for (const auto& filter : source.filters) params.emplace_back(filter.second);
  // A predicate may hold several "?", so all of its values go in together, in their order.
  for (const auto& predicate : source.predicates) params.insert(params.end(), predicate.second.begin(), predicate.second.end());

  // Per store: each (day, store, row key) is one report row of that store's report.
  std::vector<std::vector<Decimal>> per_store(store_ids.size(), std::vector<Decimal>(series.days.size()));
  // All stores together: a report row sums its stores first and is rounded once.
  std::vector<std::map<std::vector<std::string>, Decimal>> together(series.days.size());
  const std::size_t key_start = 2;
  for (const auto& row : database.query(query_text(source, store_ids.size()), params)) {
    const auto day = day_index.find(row.at(0).as_text());
    const auto store = store_index.find(row.at(1).as_text());
    if (day == day_index.end() || store == store_index.end()) continue;
    const Decimal figure = store::_to_decimal(row["figure"]);
    // Rounded per row, as that store's own table would show it. With two places, rows of 0.005 and
    // 0.005 add up to 0.02, not 0.01.
    per_store[store->second][day->second] += shown(figure, places);
    std::vector<std::string> key;
    for (std::size_t i = 0; i < source.group_columns.size(); ++i) {
      const store::DbValue& value = row.at(key_start + i);
      // The "=" prefix keeps real text apart from the NULL marker: even a stored "\x01" becomes
      // "=\x01".
      key.push_back(value.is_null() ? std::string("\x01") : "=" + value.as_text());  // NULL is its own group
    }
    // Left unrounded here, because other stores may still add to the same key.
    together[day->second][key] += figure;
  }

  for (std::size_t s = 0; s < store_ids.size(); ++s) {
    DailySeries::Line line{store_ids[s], {}};
    for (const auto& figure : per_store[s]) line.figures.push_back(store::_format_number(figure, places));
    series.stores.push_back(std::move(line));
  }
  for (const auto& rows : together) {
    Decimal total;
    // With two places, one key with 0.005 from each of two stores holds 0.010 and shows 0.01,
    // while the two store lines show 0.01 each.
    for (const auto& [key, figure] : rows) total += shown(figure, places);
    series.combined.push_back(store::_format_number(total, places));
  }
  return series;
}

}  // namespace tabrix::reports
