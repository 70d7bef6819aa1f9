#pragma once
// The store gross-profit tables: one row per store and day, and the download markers.

namespace tabrix::store {
class DatabaseManager;
}

namespace tabrix::reports::store_profit {

inline constexpr const char* kMarkerTable = "store_profit_downloads";
inline constexpr const char* kDailyTable = "store_profit";

// The store profit schema group: creates the tables, adds the store columns older files lack
// (before the indexes on them), then the unique indexes.
void create_store_profit_schema(store::DatabaseManager& database);

}  // namespace tabrix::reports::store_profit
