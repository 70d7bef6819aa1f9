#pragma once
// The payment tables: the payment lines with their markers, and the per-day statistics
// derived from them whenever a store-day is stored.
#include <string>

#include "store/database_manager.h"

namespace tabrix::reports::payments {

inline constexpr const char* kFlowMarkerTable = "payment_flow_downloads";
inline constexpr const char* kFlowTable = "payment_flow";
inline constexpr const char* kStatisticsTable = "payment_statistics_daily";

// The current CREATE TABLE of the payment lines under a given name: keyed by store, day and
// line id (a line without an id of its own gets a stand-in id when stored).
std::string payment_flow_create_sql(const std::string& table_name);

// Schema group "payment flow": markers, lines, their indexes; an older file whose lines were
// keyed by id alone is rebuilt to the current key.
void create_payment_flow_schema(store::DatabaseManager& db);
// Schema group "payment statistics": the per-day statistics table with its upgrades.
void create_payment_statistics_schema(store::DatabaseManager& db);

}  // namespace tabrix::reports::payments
