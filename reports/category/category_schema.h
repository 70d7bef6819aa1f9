#pragma once
// The category sales tables: daily rows, monthly summary and download markers.

namespace tabrix::store {
class DatabaseManager;
struct RollupDefinition;
}

namespace tabrix::reports::category {

inline constexpr const char* kMarkerTable = "sales_daily_downloads";
inline constexpr const char* kDailyTable = "sales_category_daily";
inline constexpr const char* kMonthlyTable = "sales_category_monthly";

// The category schema group: creates the tables and indexes, adds the columns older files
// lack, creates the unique keys and drops the service's "合计" lines stored by older versions.
// Runs inside the opening transaction, first of all groups.
void create_category_schema(store::DatabaseManager& database);

// The monthly rollup under sales_category_daily that answers every range.
const store::RollupDefinition& category_rollup();

}  // namespace tabrix::reports::category
