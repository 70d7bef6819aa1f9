/*
 * Creates the tables and indexes for sales order lines and documents, and adds the store columns
 * to older files. Both functions take the same steps: marker table, data table, missing columns,
 * plain indexes, unique indexes. The order matters because an index can only be built on columns
 * that already exist.
 */
#include "reports/orders/sales_order_schema.h"

#include <string>
#include <utility>
#include <vector>

#include "reports/orders/sales_order_columns.h"
#include "store/marker_table.h"

namespace tabrix::reports::orders {

namespace {
// store_id is plain TEXT here although the CREATE statement says NOT NULL, because SQLite cannot
// add a NOT NULL column without a default to an existing table.
const std::vector<std::pair<std::string, std::string>> kOrderStoreColumns = {{"store_id", "TEXT"},
                                                                             {"store_name", "TEXT"}};
}  // namespace

void create_sales_detail_schema(store::DatabaseManager& db) {
  store::MarkerTable::create_standard(db, kSalesDetailMarkerTable);
  db.execute_script(sales_order_create_sql(kSalesDetailTable, sales_detail_record_columns()));
  // Files from before store ids lack the columns the indexes are built on.
  db._ensure_columns(kSalesDetailMarkerTable, kOrderStoreColumns);
  db._ensure_columns(kSalesDetailTable, kOrderStoreColumns);
  // The date index starts with store_id, so it serves lookups that fix the store first and then
  // the day.
  db.execute_script(
      "CREATE INDEX IF NOT EXISTS idx_sales_order_detail_date ON sales_order_detail (store_id, download_date);\n"
      "CREATE INDEX IF NOT EXISTS idx_sales_order_detail_sales_no ON sales_order_detail (sales_no);\n"
      "CREATE INDEX IF NOT EXISTS idx_sales_order_detail_item_code ON sales_order_detail (item_code);\n"
      "CREATE INDEX IF NOT EXISTS idx_sales_order_detail_vendor ON sales_order_detail (vendor_name);\n"
      "CREATE INDEX IF NOT EXISTS idx_sales_order_detail_cate ON sales_order_detail (cate_code);\n"
      "CREATE INDEX IF NOT EXISTS idx_sales_order_detail_store_date_sales_no "
      "ON sales_order_detail (store_id, download_date, sales_no);");
  // Allows one marker per store and day.
  db._ensure_unique_index("uniq_sales_order_detail_downloads_store_date", kSalesDetailMarkerTable,
                          {"store_id", "download_date"});
  // id closes the key, so two lines of one document with the same item code and time do not
  // collide.
  db._ensure_unique_index("uniq_sales_order_detail_store_date_sales_item", kSalesDetailTable,
                          {"store_id", "download_date", "sales_id", "item_code", "sales_time", "id"});
}

void create_sales_list_schema(store::DatabaseManager& db) {
  store::MarkerTable::create_standard(db, kSalesListMarkerTable);
  db.execute_script(sales_order_create_sql(kSalesListTable, sales_list_record_columns()));
  // Must come before the indexes, since idx_sales_list_date needs store_id.
  db._ensure_columns(kSalesListMarkerTable, kOrderStoreColumns);
  db._ensure_columns(kSalesListTable, kOrderStoreColumns);
  db.execute_script(
      "CREATE INDEX IF NOT EXISTS idx_sales_list_date ON sales_list (store_id, download_date);\n"
      "CREATE INDEX IF NOT EXISTS idx_sales_list_sales_no ON sales_list (sales_no);\n"
      "CREATE INDEX IF NOT EXISTS idx_sales_list_cust_code ON sales_list (cust_code);");
  db._ensure_unique_index("uniq_sales_list_downloads_store_date", kSalesListMarkerTable, {"store_id", "download_date"});
  db._ensure_unique_index("uniq_sales_list_store_date_sales_no", kSalesListTable,
                          {"store_id", "download_date", "sales_no", "sales_time", "id"});
}

}  // namespace tabrix::reports::orders
