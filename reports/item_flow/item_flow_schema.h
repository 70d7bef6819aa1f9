#pragma once
// The item flow tables: one row per store, day, order type and item variant, and the download
// markers with their order type. Older files are rebuilt onto the key that includes the item
// name (two items sharing codes but not names used to overwrite each other).
#include <array>
#include <string>

namespace tabrix::store {
class DatabaseManager;
}

namespace tabrix::reports::item_flow {

inline constexpr const char* kMarkerTable = "item_flow_downloads";
inline constexpr const char* kDailyTable = "item_flow_daily";

// The ten columns of the unique key, in order.
inline constexpr std::array<const char*, 10> kKeyColumns = {
    "store_id", "download_date", "order_type", "item_code", "self_num",
    "vendor_name", "item_name", "specification", "color", "size"};

// CREATE TABLE of the daily table under the given name, in its current form.
std::string item_flow_table_sql(const std::string& name);

// The schema steps of the group, inside the schema transaction.
void create_item_flow_schema(store::DatabaseManager& db);

}  // namespace tabrix::reports::item_flow
