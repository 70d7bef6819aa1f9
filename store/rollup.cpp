// Reading a range through the rollups: plan which store-months come from rollups and which
// days from the daily rows, then one UNION ALL statement groups both again.
#include "store/rollup.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <stdexcept>

#include "common/log.h"
#include "store/local_time.h"
#include "store/rollup_sql.h"

namespace tabrix::store {

namespace {

using std::chrono::days;
using std::chrono::sys_days;

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The first seven characters of YYYY-MM-DD, so month keys sort as texts in calendar order and work
// with BETWEEN.
std::string month_key_of(const CalendarDate& date) { return format_iso_date(date).substr(0, 7); }

CalendarDate last_of_month(const CalendarDate& date) { return date.year() / date.month() / std::chrono::last; }

struct Window {
  std::string store_id, from, to;  // days (YYYY-MM-DD) or months (YYYY-MM), both included
};

// Which rows of the range each store is read from.
struct Plan {
  std::vector<Window> daily;
  std::vector<Window> rollup;
  // Counts store-months, not windows: one merged window from January to March adds 3. The choice
  // of the read path in aggregate depends on this.
  int rolled_months = 0;
};

// The months that lie wholly inside the range, in order; none when a date is not a day.
std::vector<CalendarDate> whole_months(const std::string& start_date, const std::string& end_date) {
  std::vector<CalendarDate> months;
  const auto first = parse_iso_date(start_date);
  const auto last = parse_iso_date(end_date);
  if (!first || !last) return months;
  // Starts on the first day of the month holding the start date, which may lie before the range.
  // Stepping from a first day by one month always lands on a valid date.
  for (CalendarDate month = first->year() / first->month() / 1; sys_days(month) <= sys_days(*last);
       month = CalendarDate(month.year() / month.month() / 1) + std::chrono::months{1}) {
    // Both ends must fit: 2024-01-15 to 2024-03-31 tries January, February and March, and drops
    // January because it begins before the range.
    if (sys_days(month) >= sys_days(*first) && sys_days(last_of_month(month)) <= sys_days(*last)) {
      months.push_back(month);
    }
  }
  return months;
}

// Per store: the rolled-up months as month windows, every other day of the range as day
// windows. Adjacent pieces of one kind are merged.
Plan make_plan(const std::vector<std::string>& stores, const std::string& start_date, const std::string& end_date,
               const std::vector<CalendarDate>& months, const std::set<std::pair<std::string, std::string>>& rolled) {
  Plan plan;
  const auto first = parse_iso_date(start_date);
  const auto last = parse_iso_date(end_date);
  for (const auto& store : stores) {
    if (!first || !last) {  // not calendar days: the daily rows, compared as texts
      plan.daily.push_back({store, start_date, end_date});
      continue;
    }
    // The first day of this store not yet given to a window. Each day of the range ends up in
    // exactly one window, otherwise its figures would be lost or counted twice.
    sys_days cursor = sys_days(*first);
    for (const auto& month : months) {
      const std::string key = month_key_of(month);
      if (!rolled.contains({store, key})) continue;
      ++plan.rolled_months;
      // When the cursor stands on this month's first day and the last rollup window belongs to
      // this store, that window ended just before this month. The store check keeps the first
      // month of one store from extending the window of the previous one.
      const bool follows_rolled_month =
          cursor == sys_days(month) && !plan.rollup.empty() && plan.rollup.back().store_id == store;
      // The days between the last rolled month and this one. For 2024-01-15 to 2024-04-30 with
      // February and March rolled, this gives daily January 15 to 31, one rollup window February
      // to March, and the tail below gives daily April 1 to 30.
      if (cursor < sys_days(month)) {
        plan.daily.push_back({store, format_iso_date(CalendarDate(cursor)),
                              format_iso_date(CalendarDate(sys_days(month) - days{1}))});
      }
      if (follows_rolled_month) {
        plan.rollup.back().to = key;
      } else {
        plan.rollup.push_back({store, key, key});
      }
      cursor = sys_days(last_of_month(month)) + days{1};
    }
    // After a rolled month that ends the range the cursor is one day past it, and no tail is
    // added. A store without rolled months gets the whole range here as a single window.
    if (cursor <= sys_days(*last)) plan.daily.push_back({store, format_iso_date(CalendarDate(cursor)), end_date});
  }
  return plan;
}

// One column of the two legs, each leg already grouped by the query's keys: its value
// from the daily rows and from the rollup rows.
struct LegColumn {
  // The name is the alias in both legs, and the outer SELECT refers to the value by it, whichever
  // leg a row came from.
  std::string name, daily, rollup;
};

class StatementBuilder {
 public:
  // Registers the grouping keys first, then builds the outer select list; building each output
  // also registers the leg columns it needs. The select list and leg columns are therefore
  // complete, and belong together, once the constructor returns.
  StatementBuilder(const RollupDefinition& definition, const RollupQuery& query)
      : definition_(definition), query_(query) {
    for (const auto& key : query.group_by) {
      // The key is spliced into the SQL as text and must exist in both tables, so a name outside
      // the definition's keys stops the query here.
      if (!contains(definition_.keys, key)) throw std::logic_error("grouped by a column that is not a key: " + key);
      add(checked_identifier(key), "d." + key, "r." + key);
    }
    for (const auto& output : query.outputs) {
      select_list_ += (select_list_.empty() ? "" : ", ") + outer_expression(output) + " AS " +
                      checked_identifier(output.alias);
    }
  }

  const std::string& select_list() const { return select_list_; }
  const std::vector<LegColumn>& leg_columns() const { return columns_; }

 private:
  // Gives the outer aggregate over values the legs have already aggregated, and adds the leg
  // columns it reads as a side effect.
  std::string outer_expression(const RollupOutput& output) {
    using Kind = RollupOutput::Kind;
    const std::string& column = output.column;
    switch (output.kind) {
      case Kind::Key:
        if (!contains(query_.group_by, column)) throw std::logic_error("key output not grouped: " + column);
        return column;
      case Kind::Sum:
        return "decimal_sum(" + add_sum(column) + ")";
      case Kind::Count:
        // The legs have already counted, so the outer step adds their counts; counting again would
        // count leg rows. SUM gives NULL when it finds no value, which becomes 0 here.
        return "COALESCE(SUM(" + add_count(column) + "), 0)";
      case Kind::Mean:
        // The legs carry sum and count, never a mean, because means of unequal groups cannot be
        // averaged. A daily sum of 10 over 2 values and a rollup sum of 90 over 3 give 100 / 5 =
        // 20, while averaging 5 and 30 would give 17.5.
        return "decimal_div(decimal_sum(" + add_sum(column) + "), SUM(" + add_count(column) + "))";
      case Kind::Greatest:
        // A grouped key is already a leg column. Another key exists under its own name in both
        // tables and needs a MAX in each leg. Any other column must be one whose greatest value
        // the rollup keeps, under a separate column name.
        if (contains(query_.group_by, column)) return "MAX(" + column + ")";
        if (contains(definition_.keys, column)) return "MAX(" + add(column, "MAX(d." + column + ")", "MAX(r." + column + ")") + ")";
        if (!contains(definition_.greatest, column)) throw std::logic_error("no greatest value kept: " + column);
        return "MAX(" + add(rollup_greatest_column(column), "MAX(d." + column + ")",
                            "MAX(r." + rollup_greatest_column(column) + ")") + ")";
      case Kind::Rows:
        // A daily row counts as one, but a rollup row stands for many and brings its stored row
        // count.
        return "COALESCE(SUM(" + add(kRollupRowsColumn, "COUNT(*)", std::string("SUM(r.") + kRollupRowsColumn + ")") +
               "), 0)";
    }
    throw std::logic_error("unknown rollup output");
  }

  std::string add_sum(const std::string& figure) {
    require_figure(figure);
    const std::string name = rollup_sum_column(figure);
    return add(name, "decimal_sum(d." + figure + ")", "decimal_sum(r." + name + ")");
  }
  // COUNT over a figure skips NULLs in the daily rows; the rollup leg adds up the counts stored
  // for the same figure.
  std::string add_count(const std::string& figure) {
    require_figure(figure);
    const std::string name = rollup_count_column(figure);
    return add(name, "COUNT(d." + figure + ")", "SUM(r." + name + ")");
  }
  void require_figure(const std::string& figure) const {
    if (!contains(definition_.figures, figure)) throw std::logic_error("not a rollup figure: " + figure);
  }
  // Returns the name for use in the outer expression and registers each name once, so the Sum and
  // Mean of one figure share a single sum column. For a name already present the earlier
  // expressions stay in force.
  std::string add(const std::string& name, const std::string& daily, const std::string& rollup) {
    const bool known = std::any_of(columns_.begin(), columns_.end(), [&](const LegColumn& c) { return c.name == name; });
    if (!known) columns_.push_back({name, daily, rollup});
    return name;
  }

  // Held by reference: the definition and the query must outlive the builder, as they do within
  // aggregate.
  const RollupDefinition& definition_;
  const RollupQuery& query_;
  std::vector<LegColumn> columns_;
  std::string select_list_;
};

// "name(w_store, w_from, w_to) AS (VALUES …)"; a CTE of no rows for no windows.
std::string windows_cte(const std::string& name, const std::vector<Window>& windows, std::vector<DbValue>& params) {
  std::string sql = name + "(w_store, w_from, w_to) AS (";
  // VALUES needs at least one row, so an empty list becomes a SELECT that yields none. The daily
  // leg can then name its CTE even when every day comes from rollups.
  if (windows.empty()) return sql + "SELECT NULL, NULL, NULL WHERE 0)";
  sql += "VALUES ";
  for (std::size_t i = 0; i < windows.size(); ++i) {
    sql += i ? ", (?, ?, ?)" : "(?, ?, ?)";
    // Pushed in the order of the three placeholders; parameters are bound by position through the
    // whole statement.
    params.emplace_back(windows[i].store_id);
    params.emplace_back(windows[i].from);
    params.emplace_back(windows[i].to);
  }
  return sql + ")";
}

// Both legs are built from the same column list in the same order, because UNION ALL matches
// columns by position and not by name.
std::string select_of(const std::vector<LegColumn>& columns, bool from_rollup) {
  std::string select;
  for (const auto& column : columns) {
    select += (select.empty() ? "" : ", ") + (from_rollup ? column.rollup : column.daily) + " AS " + column.name;
  }
  return select.empty() ? "COUNT(*) AS rows__count" : select;
}

// Returns text that continues an existing WHERE clause. It runs once for each leg and appends the
// filter parameters each time, so a statement with both legs binds them twice.
std::string filtered_and_grouped(const RollupQuery& query, const char* alias, std::vector<DbValue>& params) {
  std::string sql;
  for (const auto& filter : query.filters) {
    // The parentheses keep an OR inside a condition from escaping the store and date limits before
    // it.
    sql += " AND (" + filter.condition + ")";
    params.insert(params.end(), filter.params.begin(), filter.params.end());
  }
  for (std::size_t i = 0; i < query.group_by.size(); ++i) {
    sql += (i ? ", " : " GROUP BY ") + std::string(alias) + "." + query.group_by[i];
  }
  return sql;
}

// The daily rows of the day windows: each window is one range of the (store_id, date) index.
std::string daily_leg(const RollupDefinition& definition, const std::vector<LegColumn>& columns,
                      const RollupQuery& query, std::vector<DbValue>& params) {
  // The window values were already bound with the CTE at the head of the statement, so this leg
  // adds only its filter parameters.
  return "SELECT " + select_of(columns, false) + " FROM daily_windows w CROSS JOIN " + definition.daily_table +
         " d WHERE d.store_id = w.w_store AND d.download_date BETWEEN w.w_from AND w.w_to" +
         filtered_and_grouped(query, "d", params);
}

// The rollup rows of the month windows. For a few store-months the (store_id, month_key)
// index finds them; for most of the table, one pass in key order groups them without a
// sort (the unary + keeps the index out of that plan).
std::string rollup_leg(const RollupDefinition& definition, const std::vector<LegColumn>& columns,
                       const RollupQuery& query, const std::vector<Window>& windows, bool in_key_order,
                       std::vector<DbValue>& params) {
  std::string sql = "SELECT " + select_of(columns, true) + " FROM ";
  // This form reads the rollup_windows CTE, which aggregate writes only when in_key_order is
  // false; the two conditions must stay in step.
  if (!in_key_order) {
    sql += "rollup_windows w CROSS JOIN " + definition.table +
           " r WHERE r.store_id = w.w_store AND r.month_key BETWEEN w.w_from AND w.w_to";
    return sql + filtered_and_grouped(query, "r", params);
  }
  // Stores with the same month window share one term: three stores that all cover January to
  // December give one IN list with 3 ids and 2 months, 5 parameters instead of 9.
  std::map<std::pair<std::string, std::string>, std::vector<std::string>> stores_by_months;
  for (const auto& window : windows) stores_by_months[{window.from, window.to}].push_back(window.store_id);
  std::string any_window;
  for (const auto& [months, stores] : stores_by_months) {
    any_window += std::string(any_window.empty() ? "" : " OR ") + "(+r.store_id IN (";
    for (std::size_t i = 0; i < stores.size(); ++i) {
      any_window += i ? ", ?" : "?";
      // Ids first, then the two months, matching the placeholders of the term; the filter
      // parameters follow once all terms are written.
      params.emplace_back(stores[i]);
    }
    any_window += ") AND +r.month_key BETWEEN ? AND ?)";
    params.emplace_back(months.first);
    params.emplace_back(months.second);
  }
  // The outer parentheses matter because the filters are joined with AND, which binds tighter than
  // the ORs between the terms.
  return sql + definition.table + " r WHERE (" + any_window + ")" + filtered_and_grouped(query, "r", params);
}

// Keeps the first occurrence of each id in order. A repeated store would get its windows twice,
// and the joined legs would then count its rows twice.
std::vector<std::string> distinct(const std::vector<std::string>& ids) {
  std::vector<std::string> out;
  for (const auto& id : ids) {
    if (!contains(out, id)) out.push_back(id);
  }
  return out;
}

std::string placeholders_for(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += i ? ", ?" : "?";
  return text;
}

}  // namespace

// Builds the store-months still lacking a rollup, plans the windows, then runs one statement over
// both tables. The lock is held throughout. Building comes before the read transaction, while the
// lookup of rolled months and the final query share it, so the plan and the data it reads agree.
std::vector<DbRow> Rollup::aggregate(const RollupQuery& query) {
  auto hold = database_.lock();
  const StatementBuilder builder(definition_, query);
  const std::vector<std::string> stores = distinct(query.store_ids);

  bool use_rollups = !daily_only_;
  for (const auto& filter : query.filters) {
    // Rollup rows are kept by key, so a condition on another column cannot be applied to them; one
    // such filter sends the whole query to the daily rows. The loop goes on so that each such
    // column is logged.
    if (!contains(definition_.keys, filter.column)) {
      log_line("[SQL查询] " + query.operation + " 筛选列 " + filter.column + " 不在月汇总键中，使用日表");
      use_rollups = false;
    }
  }
  const auto months = use_rollups ? whole_months(query.start_date, query.end_date) : std::vector<CalendarDate>{};
  // Both checks are needed: front and back require a month, and the lookups need at least one
  // store for their IN lists.
  if (!months.empty() && !stores.empty()) build_missing(stores, month_key_of(months.front()), month_key_of(months.back()));

  std::vector<DbRow> rows;
  database_.read_transaction([&] {
    std::set<std::pair<std::string, std::string>> rolled;
    long long rolled_in_table = 0;
    if (!months.empty() && !stores.empty()) {
      // Asks for rolled months only. A store-month that was looked at without being rolled up must
      // still be read from the daily rows.
      for (const auto& month : rolled_months(stores, month_key_of(months.front()), month_key_of(months.back()), true)) {
        rolled.insert(month);
      }
      // Counts the rolled months of all stores, not just the requested ones, as the base of the
      // quarter test. With 16 in the table, a plan of 4 takes the pass in key order (4 * 4 >= 16)
      // and a plan of 3 goes through the windows.
      rolled_in_table = database_
                            .query_value("SELECT COUNT(*) FROM rollup_months WHERE rollup = ? AND rolled = 1",
                                         {definition_.table})
                            .as_integer();
    }
    const Plan plan = make_plan(stores, query.start_date, query.end_date, months, rolled);
    // Reading a quarter of the table or more: one pass in key order beats finding each row.
    const bool in_key_order = plan.rolled_months * 4 >= rolled_in_table;

    // Filled in the order the placeholders appear in the text: daily windows, rollup windows if
    // present, daily filters, then the rollup leg. Moving a piece of the SQL means moving its
    // parameters too.
    std::vector<DbValue> params;
    std::string sql = "WITH " + windows_cte("daily_windows", plan.daily, params);
    if (!plan.rollup.empty() && !in_key_order) sql += ", " + windows_cte("rollup_windows", plan.rollup, params);
    sql += " SELECT " + builder.select_list() + " FROM (" + daily_leg(definition_, builder.leg_columns(), query, params);
    if (!plan.rollup.empty()) {
      sql += " UNION ALL " + rollup_leg(definition_, builder.leg_columns(), query, plan.rollup, in_key_order, params);
    }
    sql += ")";
    // Groups once more because a key can have a row from each leg, for instance a store with part
    // of the range in daily windows and the rest in rollups.
    for (std::size_t i = 0; i < query.group_by.size(); ++i) sql += (i ? ", " : " GROUP BY ") + query.group_by[i];
    if (!query.order_by.empty()) sql += " ORDER BY " + query.order_by;

    log_line("[SQL查询] " + query.operation + " (月汇总 " + std::to_string(plan.rolled_months) + " 个店铺月, 日表 " +
             std::to_string(plan.daily.size()) + " 段)");
    log_line("[SQL] " + sql);
    log_line("[参数] " + describe_params(params));
    rows = database_.query(sql, params);
  });
  log_line("[查询结果] 返回 " + std::to_string(rows.size()) + " 条记录");
  if (!rows.empty()) log_line("[第一条记录示例] " + describe_row(rows.front()));
  return rows;
}

// Gives the (store, month) entries recorded for this rollup between the two months, both included.
// With rolled_only false it also gives those looked at but not rolled up. The stores must not be
// empty.
std::vector<std::pair<std::string, std::string>> Rollup::rolled_months(const std::vector<std::string>& stores,
                                                                       const std::string& first_month,
                                                                       const std::string& last_month,
                                                                       bool rolled_only) {
  std::vector<DbValue> params{definition_.table, first_month, last_month};
  for (const auto& store : stores) params.emplace_back(store);
  std::vector<std::pair<std::string, std::string>> months;
  for (const auto& row : database_.query(std::string("SELECT store_id, month_key FROM rollup_months WHERE rollup = ? "
                                                     "AND month_key BETWEEN ? AND ?") +
                                             (rolled_only ? " AND rolled = 1" : "") + " AND store_id IN (" +
                                             placeholders_for(stores.size()) + ")",
                                         params)) {
    months.emplace_back(row.at(0).as_text(), row.at(1).as_text());
  }
  return months;
}

// Both months must be valid YYYY-MM keys, since the parsed dates are dereferenced unchecked;
// aggregate passes keys it formatted from real dates.
void Rollup::build_missing(const std::vector<std::string>& stores, const std::string& first_month,
                           const std::string& last_month) {
  // Store-months not yet looked at whose every day is marked, found with two small reads.
  std::set<std::pair<std::string, std::string>> built;
  // Passing false includes store-months recorded without being rolled up, so they are not tried
  // again on each query.
  for (const auto& month : rolled_months(stores, first_month, last_month, false)) built.insert(month);
  // Once every store-month of the range has been looked at (the usual repeated year query), the
  // markers need not be read at all.
  const CalendarDate first_day = *parse_iso_date(first_month + "-01");
  const auto last_day = last_of_month(*parse_iso_date(last_month + "-01"));
  const auto month_count = (std::chrono::year_month(last_day.year(), last_day.month()) -
                            std::chrono::year_month(first_day.year(), first_day.month()))
                               .count() +
                           1;
  // Compares with every store-month of the range: 2024-11 to 2025-02 is 3 + 1 = 4 months, so two
  // stores need 8 entries. This relies on distinct stores, as a repeated id would raise the target
  // beyond what the set can hold.
  if (built.size() >= stores.size() * static_cast<std::size_t>(month_count)) return;
  std::vector<DbValue> marker_params{first_month + "-01", format_iso_date(last_day)};
  for (const auto& store : stores) marker_params.emplace_back(store);
  // DISTINCT counts a day once even if the marker table holds several rows for it, as one with an
  // extra key column can. A store-month without markers yields no row and is passed over.
  const auto marked = database_.query("SELECT store_id, substr(download_date, 1, 7) AS month_key, "
                                      "COUNT(DISTINCT download_date) AS days FROM " +
                                          definition_.marker_table +
                                          " WHERE download_date BETWEEN ? AND ? AND store_id IN (" +
                                          placeholders_for(stores.size()) + ") GROUP BY store_id, month_key",
                                      marker_params);
  for (const auto& row : marked) {
    const std::string store = row.at(0).as_text();
    const std::string month = row.at(1).as_text();
    const auto first = parse_iso_date(month + "-01");
    if (!first || built.contains({store, month})) continue;
    const auto length = static_cast<long long>(unsigned(last_of_month(*first).day()));
    // Only a month with as many marked days as it has calendar days goes on: February 2024 needs
    // 29, and with 28 it stays with the daily rows.
    if (row.at(2).as_integer() == length) build_if_complete(store, month);
  }
}

}  // namespace tabrix::store
