#pragma once
// The payment statistics query over the per-day statistics table, grouped by one of six
// dimensions. The dimension is chosen from a fixed table: no outside text reaches the SQL.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/database_manager.h"

namespace tabrix::reports::payments {

enum class StatisticsGrouping { PayName, SalesType, CashierPay, Daily, DailyPayName, Posid };

// "pay_name", "sales_type", "cashier_pay", "daily", "daily_pay_name", "posid" in this order.
const std::vector<std::string>& grouping_names();
// The grouping of a name; nothing for a name not in the table.
std::optional<StatisticsGrouping> grouping_of(std::string_view group_by);
// The grouping of a name; std::invalid_argument "未知的统计维度: …" for any other text.
StatisticsGrouping checked_grouping(std::string_view group_by);
const std::string& grouping_name(StatisticsGrouping grouping);

struct StatisticsFilters {
  std::optional<std::string> pay_name{};      // whole value
  std::optional<std::string> sales_type{};    // the document type code, whole value
  std::optional<std::string> cashier_name{};  // contained anywhere, taken literally
  std::optional<std::string> posid{};         // whole value
};

// Rows of payment_statistics_daily between the dates (both included) of the stores in
// store_ids, else of store_id when that is non-empty, else of every store; filtered, grouped
// by the grouping's columns and ordered by store name and them. Each row carries store_id,
// store_name, download_date, posid, cashier_name, sales_type, sales_type_name, pay_name (the
// largest value where a column is not grouped) and the exact sums pay_count,
// total_pay_amt, total_pay_act_amt, total_processing_fee (read them with _to_decimal).
std::vector<store::DbRow> get_payment_statistics_daily(store::DatabaseManager& database, const std::string& store_id,
                                                       const std::string& start_date, const std::string& end_date,
                                                       const std::vector<std::string>& store_ids,
                                                       StatisticsGrouping grouping,
                                                       const StatisticsFilters& filters = {});
// The same rows one at a time (a year of many stores is big): on_row sees a row valid only
// during the call.
void for_each_payment_statistics_row(store::DatabaseManager& database, const std::string& store_id,
                                     const std::string& start_date, const std::string& end_date,
                                     const std::vector<std::string>& store_ids, StatisticsGrouping grouping,
                                     const StatisticsFilters& filters,
                                     const std::function<void(const store::DbRow&)>& on_row);

}  // namespace tabrix::reports::payments
