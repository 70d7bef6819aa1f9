#pragma once
// The sales order tables: the item lines with their markers, and the documents with theirs.
#include "store/database_manager.h"

namespace tabrix::reports::orders {

inline constexpr const char* kSalesDetailMarkerTable = "sales_order_detail_downloads";
inline constexpr const char* kSalesDetailTable = "sales_order_detail";
inline constexpr const char* kSalesListMarkerTable = "sales_list_downloads";
inline constexpr const char* kSalesListTable = "sales_list";

// Schema group "sales order detail": markers, lines, indexes and the upgrades of older files.
void create_sales_detail_schema(store::DatabaseManager& db);
// Schema group "sales order list": markers, documents, indexes and the upgrades of older files.
void create_sales_list_schema(store::DatabaseManager& db);

}  // namespace tabrix::reports::orders
