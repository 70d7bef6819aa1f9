/*
 * Builds and runs one grouped SELECT over payment_statistics_daily. A single table pairs each
 * grouping with its name and its SQL columns, and the name lookups, the list of names and the
 * query text are all derived from it. A caller turns text into a grouping with checked_grouping,
 * then hands it to for_each_payment_statistics_row, which assembles the SQL and its bound values
 * side by side and passes the rows on one by one. get_payment_statistics_daily is the same query
 * collected into a vector.
 */
#include "reports/payments/payment_statistics_query.h"

#include <stdexcept>

#include "common/log.h"
#include "reports/shared/query_support.h"
#include "reports/shared/paged_document_list.h"

namespace tabrix::reports::payments {

namespace {

// The pointers refer to string literals, so they stay valid for the whole run. The columns go into
// the SQL as they are, so an entry may hold nothing but real column names.
struct GroupingSql {
  StatisticsGrouping grouping;
  const char* name;
  std::vector<const char*> columns;  // grouped besides store_id, in order
};

// Built on first use and unchanged afterwards, so references to its entries stay valid. Its row
// order is the order of grouping_names().
const std::vector<GroupingSql>& groupings() {
  static const std::vector<GroupingSql> table = {
      {StatisticsGrouping::PayName, "pay_name", {"pay_name"}},
      {StatisticsGrouping::SalesType, "sales_type", {"download_date", "sales_type", "sales_type_name"}},
      {StatisticsGrouping::CashierPay, "cashier_pay", {"download_date", "cashier_name", "pay_name"}},
      {StatisticsGrouping::Daily, "daily", {"download_date"}},
      {StatisticsGrouping::DailyPayName, "daily_pay_name", {"download_date", "pay_name"}},
      {StatisticsGrouping::Posid, "posid", {"download_date", "posid"}},
  };
  return table;
}

// Throws for an enumerator without a row in the table, as when the enum is extended but
// groupings() is not.
const GroupingSql& sql_of(StatisticsGrouping grouping) {
  for (const auto& entry : groupings()) {
    if (entry.grouping == grouping) return entry;
  }
  throw std::logic_error("grouping without SQL");
}

// Each of these is selected for every grouping, so readers find the same columns whichever one was
// chosen. A grouping column missing here would be grouped by but not returned.
const char* const kDimensions[] = {"store_name", "download_date", "posid", "cashier_name",
                                   "sales_type", "sales_type_name", "pay_name"};

// Compares through string_view so that the texts are matched, not the pointer addresses.
bool grouped_by(const GroupingSql& grouping, const char* column) {
  for (const char* grouped : grouping.columns) {
    if (std::string_view(grouped) == column) return true;
  }
  return false;
}

}  // namespace

const std::vector<std::string>& grouping_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const auto& entry : groupings()) out.emplace_back(entry.name);
    return out;
  }();
  return names;
}

std::optional<StatisticsGrouping> grouping_of(std::string_view group_by) {
  for (const auto& entry : groupings()) {
    if (group_by == entry.name) return entry.grouping;
  }
  return std::nullopt;
}

StatisticsGrouping checked_grouping(std::string_view group_by) {
  if (const auto grouping = grouping_of(group_by)) return *grouping;
  std::string known;
  // The first name gets no separator and each later one a leading comma, giving "pay_name,
  // sales_type, cashier_pay" and so on.
  for (const auto& name : grouping_names()) known += (known.empty() ? "" : ", ") + name;
  throw std::invalid_argument("未知的统计维度: " + std::string(group_by) + "（可选: " + known + "）");
}

const std::string& grouping_name(StatisticsGrouping grouping) {
  static const std::vector<std::string>& names = grouping_names();
  // names[i] belongs to groupings()[i] because the names were copied from that table in its order.
  for (std::size_t i = 0; i < groupings().size(); ++i) {
    if (groupings()[i].grouping == grouping) return names[i];
  }
  throw std::logic_error("grouping without a name");
}

std::vector<store::DbRow> get_payment_statistics_daily(store::DatabaseManager& database, const std::string& store_id,
                                                       const std::string& start_date, const std::string& end_date,
                                                       const std::vector<std::string>& store_ids,
                                                       StatisticsGrouping grouping,
                                                       const StatisticsFilters& filters) {
  std::vector<store::DbRow> rows;
  // Each row is copied, since the reference given to the callback does not outlive the call.
  for_each_payment_statistics_row(database, store_id, start_date, end_date, store_ids, grouping, filters,
                                  [&](const store::DbRow& row) { rows.push_back(row); });
  return rows;
}

void for_each_payment_statistics_row(store::DatabaseManager& database, const std::string& store_id,
                                     const std::string& start_date, const std::string& end_date,
                                     const std::vector<std::string>& store_ids, StatisticsGrouping grouping,
                                     const StatisticsFilters& filters,
                                     const std::function<void(const store::DbRow&)>& on_row) {
  const GroupingSql& mode = sql_of(grouping);
  std::string select = "SELECT store_id";
  // For Posid this yields download_date and posid as they are, but MAX(store_name) AS store_name,
  // MAX(cashier_name) AS cashier_name and so on: an ungrouped column needs an aggregate to give
  // one value per group, and the alias keeps its plain name.
  for (const char* column : kDimensions) {
    select += grouped_by(mode, column) ? std::string(", ") + column
                                       : std::string(", MAX(") + column + ") AS " + column;
  }
  select +=
      ", SUM(pay_count) AS pay_count, decimal_sum(total_pay_amt) AS total_pay_amt, "
      "decimal_sum(total_pay_act_amt) AS total_pay_act_amt, decimal_sum(total_processing_fee) AS "
      "total_processing_fee FROM payment_statistics_daily WHERE download_date BETWEEN ? AND ?";
  // Values are bound by position: every condition below must add its ? and its value in the same
  // order, or later values land on the wrong column.
  std::vector<store::DbValue> params = {start_date, end_date};
  if (!store_ids.empty()) {
    select += " AND store_id IN (" + placeholders(store_ids.size()) + ")";
    params.insert(params.end(), store_ids.begin(), store_ids.end());
  } else if (!store_id.empty()) {
    select += " AND store_id = ?";
    params.emplace_back(store_id);
  }
  // An unset or empty filter adds neither condition nor value, so it does not restrict the rows.
  const auto equal = [&](const char* column, const std::optional<std::string>& value) {
    if (!value || value->empty()) return;
    select += std::string(" AND ") + column + " = ?";
    params.emplace_back(*value);
  };
  equal("pay_name", filters.pay_name);
  equal("sales_type", filters.sales_type);
  // The ESCAPE clause lets a backslash in the pattern turn % and _ into ordinary characters, which
  // a literal match needs.
  if (filters.cashier_name && !filters.cashier_name->empty()) {
    select += " AND cashier_name LIKE ? ESCAPE '\\'";
    params.emplace_back(contains_pattern(*filters.cashier_name));
  }
  equal("posid", filters.posid);

  // store_id is always grouped, so two stores sharing a name keep separate rows. SalesType ends as
  // GROUP BY store_id, download_date, sales_type, sales_type_name ORDER BY store_name,
  // download_date, sales_type_name.
  std::string group = " GROUP BY store_id";
  std::string order = " ORDER BY store_name";
  for (const char* column : mode.columns) {
    group += std::string(", ") + column;
    // The document type is ordered by its name only.
    if (std::string_view(column) != "sales_type") order += std::string(", ") + column;
  }
  select += group + order;
  log_line("[SQL查询] get_payment_statistics_daily group_by=" + grouping_name(grouping) + " (payment_statistics_daily)");
  database.for_each_row(select, params, on_row);
}

}  // namespace tabrix::reports::payments
