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

std::string month_key_of(const CalendarDate& date) { return format_iso_date(date).substr(0, 7); }

CalendarDate last_of_month(const CalendarDate& date) { return date.year() / date.month() / std::chrono::last; }

struct Window {
  std::string store_id, from, to;  // days (YYYY-MM-DD) or months (YYYY-MM), both included
};

// Which rows of the range each store is read from.
struct Plan {
  std::vector<Window> daily;
  std::vector<Window> rollup;
  int rolled_months = 0;
};

// The months that lie wholly inside the range, in order; none when a date is not a day.
std::vector<CalendarDate> whole_months(const std::string& start_date, const std::string& end_date) {
  std::vector<CalendarDate> months;
  const auto first = parse_iso_date(start_date);
  const auto last = parse_iso_date(end_date);
  if (!first || !last) return months;
  for (CalendarDate month = first->year() / first->month() / 1; sys_days(month) <= sys_days(*last);
       month = CalendarDate(month.year() / month.month() / 1) + std::chrono::months{1}) {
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
    sys_days cursor = sys_days(*first);
    for (const auto& month : months) {
      const std::string key = month_key_of(month);
      if (!rolled.contains({store, key})) continue;
      ++plan.rolled_months;
      const bool follows_rolled_month =
          cursor == sys_days(month) && !plan.rollup.empty() && plan.rollup.back().store_id == store;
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
    if (cursor <= sys_days(*last)) plan.daily.push_back({store, format_iso_date(CalendarDate(cursor)), end_date});
  }
  return plan;
}

// One column of the two legs: its value read from a daily row and from a rollup row.
struct LegColumn {
  std::string name, daily, rollup;
};

class StatementBuilder {
 public:
  StatementBuilder(const RollupDefinition& definition, const RollupQuery& query)
      : definition_(definition), query_(query) {
    for (const auto& key : query.group_by) add_key(key);
  }

  std::string select_list() {
    std::string list;
    for (const auto& output : query_.outputs) {
      if (!list.empty()) list += ", ";
      list += outer_expression(output) + " AS " + checked_identifier(output.alias);
    }
    return list;
  }

  const std::vector<LegColumn>& leg_columns() const { return columns_; }

 private:
  std::string outer_expression(const RollupOutput& output) {
    using Kind = RollupOutput::Kind;
    const std::string& column = output.column;
    switch (output.kind) {
      case Kind::Key:
        if (!contains(query_.group_by, column)) throw std::logic_error("key output not grouped: " + column);
        return add_key(column);
      case Kind::Sum:
        return "decimal_sum(" + add_sum(column) + ")";
      case Kind::Count:
        return "COALESCE(SUM(" + add_count(column) + "), 0)";
      case Kind::Mean:
        return "decimal_div(decimal_sum(" + add_sum(column) + "), SUM(" + add_count(column) + "))";
      case Kind::Greatest:
        if (contains(definition_.keys, column)) return "MAX(" + add_key(column) + ")";
        if (!contains(definition_.greatest, column)) throw std::logic_error("no greatest value kept: " + column);
        return "MAX(" + add(rollup_greatest_column(column), "d." + column) + ")";
      case Kind::Rows:
        return std::string("COALESCE(SUM(") + add(kRollupRowsColumn, "1") + "), 0)";
    }
    throw std::logic_error("unknown rollup output");
  }

  std::string add_key(const std::string& key) {
    if (!contains(definition_.keys, key)) throw std::logic_error("not a rollup key: " + key);
    return add(checked_identifier(key), "d." + key);
  }
  std::string add_sum(const std::string& figure) {
    require_figure(figure);
    return add(rollup_sum_column(figure), "d." + figure);
  }
  std::string add_count(const std::string& figure) {
    require_figure(figure);
    return add(rollup_count_column(figure), "(d." + figure + " IS NOT NULL)");
  }
  void require_figure(const std::string& figure) const {
    if (!contains(definition_.figures, figure)) throw std::logic_error("not a rollup figure: " + figure);
  }
  std::string add(const std::string& name, const std::string& daily) {
    const bool known = std::any_of(columns_.begin(), columns_.end(), [&](const LegColumn& c) { return c.name == name; });
    if (!known) columns_.push_back({name, daily, "r." + name});
    return name;
  }

  const RollupDefinition& definition_;
  const RollupQuery& query_;
  std::vector<LegColumn> columns_;
};

// "WITH name(w_store, w_from, w_to) AS (VALUES …)"; a CTE of no rows for no windows.
std::string windows_cte(const std::string& name, const std::vector<Window>& windows, std::vector<DbValue>& params) {
  std::string sql = name + "(w_store, w_from, w_to) AS (";
  if (windows.empty()) return sql + "SELECT NULL, NULL, NULL WHERE 0)";
  sql += "VALUES ";
  for (std::size_t i = 0; i < windows.size(); ++i) {
    sql += i ? ", (?, ?, ?)" : "(?, ?, ?)";
    params.emplace_back(windows[i].store_id);
    params.emplace_back(windows[i].from);
    params.emplace_back(windows[i].to);
  }
  return sql + ")";
}

std::string leg(const std::vector<LegColumn>& columns, bool from_rollup, const std::string& table,
                const std::string& period_column, const std::vector<RollupFilter>& filters,
                std::vector<DbValue>& params) {
  const char* alias = from_rollup ? "r" : "d";
  std::string select;
  for (const auto& column : columns) {
    if (!select.empty()) select += ", ";
    select += (from_rollup ? column.rollup : column.daily) + " AS " + column.name;
  }
  if (select.empty()) select = "1 AS one";
  // The windows drive the join, so each window is one range of the (store_id, period) index.
  std::string sql = "SELECT " + select + " FROM " + std::string(from_rollup ? "rollup_windows" : "daily_windows") +
                    " w CROSS JOIN " + table + " " + alias + " WHERE " + alias + ".store_id = w.w_store AND " + alias +
                    "." + period_column + " BETWEEN w.w_from AND w.w_to";
  for (const auto& filter : filters) {
    sql += " AND (" + filter.condition + ")";
    params.insert(params.end(), filter.params.begin(), filter.params.end());
  }
  return sql;
}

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

std::vector<DbRow> Rollup::aggregate(const RollupQuery& query) {
  auto hold = database_.lock();
  for (const auto& key : query.group_by) {
    if (!contains(definition_.keys, key)) throw std::logic_error("grouped by a column that is not a key: " + key);
  }
  StatementBuilder builder(definition_, query);
  const std::string select_list = builder.select_list();
  const std::vector<std::string> stores = distinct(query.store_ids);

  bool use_rollups = !daily_only_;
  for (const auto& filter : query.filters) {
    if (!contains(definition_.keys, filter.column)) {
      log_line("[SQL查询] " + query.operation + " 筛选列 " + filter.column + " 不在月汇总键中，使用日表");
      use_rollups = false;
    }
  }
  const auto months = use_rollups ? whole_months(query.start_date, query.end_date) : std::vector<CalendarDate>{};
  if (!months.empty() && !stores.empty()) build_missing(stores, month_key_of(months.front()), month_key_of(months.back()));

  std::vector<DbRow> rows;
  database_.read_transaction([&] {
    std::set<std::pair<std::string, std::string>> rolled;
    if (!months.empty() && !stores.empty()) {
      std::vector<DbValue> params{definition_.table, month_key_of(months.front()), month_key_of(months.back())};
      for (const auto& store : stores) params.emplace_back(store);
      for (const auto& row : database_.query("SELECT store_id, month_key FROM rollup_months WHERE rollup = ? AND "
                                             "month_key BETWEEN ? AND ? AND store_id IN (" +
                                                 placeholders_for(stores.size()) + ")",
                                             params)) {
        rolled.emplace(row.at(0).as_text(), row.at(1).as_text());
      }
    }
    const Plan plan = make_plan(stores, query.start_date, query.end_date, months, rolled);

    std::vector<DbValue> params;
    std::string sql = "WITH " + windows_cte("daily_windows", plan.daily, params);
    if (!plan.rollup.empty()) sql += ", " + windows_cte("rollup_windows", plan.rollup, params);
    sql += " SELECT " + select_list + " FROM (" +
           leg(builder.leg_columns(), false, definition_.daily_table, "download_date", query.filters, params);
    if (!plan.rollup.empty()) {
      sql += " UNION ALL " + leg(builder.leg_columns(), true, definition_.table, "month_key", query.filters, params);
    }
    sql += ")";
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

void Rollup::build_missing(const std::vector<std::string>& stores, const std::string& first_month,
                           const std::string& last_month) {
  // Store-months without a rollup whose every day is marked, found with two small reads.
  std::set<std::pair<std::string, std::string>> built;
  std::vector<DbValue> params{definition_.table, first_month, last_month};
  for (const auto& store : stores) params.emplace_back(store);
  for (const auto& row : database_.query("SELECT store_id, month_key FROM rollup_months WHERE rollup = ? AND "
                                         "month_key BETWEEN ? AND ? AND store_id IN (" +
                                             placeholders_for(stores.size()) + ")",
                                         params)) {
    built.emplace(row.at(0).as_text(), row.at(1).as_text());
  }
  const auto last_day = last_of_month(*parse_iso_date(last_month + "-01"));
  std::vector<DbValue> marker_params{first_month + "-01", format_iso_date(last_day)};
  for (const auto& store : stores) marker_params.emplace_back(store);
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
    if (row.at(2).as_integer() == length) build_if_complete(store, month);
  }
}

}  // namespace tabrix::store
