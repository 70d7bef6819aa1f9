#pragma once
// The item gross-profit tables: daily rows per store, day and item; the monthly summary per
// store, month and item; the download markers.

namespace tabrix::store {
class DatabaseManager;
struct RollupDefinition;
}

namespace tabrix::reports::item_profit {

inline constexpr const char* kMarkerTable = "profit_daily_downloads";
inline constexpr const char* kDailyTable = "profit_daily";
inline constexpr const char* kMonthlyTable = "profit_monthly";

// The item profit schema group: creates the tables, adds the store columns older files lack
// (before the indexes on them), then the unique indexes. Runs just before the vendor register.
void create_item_profit_schema(store::DatabaseManager& database);

// The monthly rollup under profit_daily that answers every range.
const store::RollupDefinition& item_profit_rollup();

}  // namespace tabrix::reports::item_profit
