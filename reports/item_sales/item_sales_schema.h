#pragma once
// The item sales tables (daily rows, monthly summary, download markers).

namespace tabrix::store {
class DatabaseManager;
struct RollupDefinition;
}

namespace tabrix::reports::item_sales {

inline constexpr const char* kMarkerTable = "item_sales_daily_downloads";
inline constexpr const char* kDailyTable = "item_sales_daily";
inline constexpr const char* kMonthlyTable = "item_sales_monthly";

// The item sales schema group: creates the tables, adds the columns older files lack and
// rebuilds tables that older versions keyed without the item code (keeping the newest row
// per key). Runs inside the opening transaction, right after the category group.
void create_item_sales_schema(store::DatabaseManager& database);

// The monthly rollup under item_sales_daily that answers every range.
const store::RollupDefinition& item_sales_rollup();

}  // namespace tabrix::reports::item_sales
