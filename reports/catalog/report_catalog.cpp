/*
 * Ties the reports to their storage and their client. The schema list is handed to the database
 * manager when the database is opened, and that open database then goes into the data services
 * together with the client. The resulting bundle owns the services but holds only plain pointers
 * to the client and the database, so both must stay alive as long as it is used.
 */
#include "reports/catalog/report_catalog.h"

#include "reports/category/category_schema.h"
#include "reports/item_flow/item_flow_schema.h"
#include "reports/item_profit/item_profit_schema.h"
#include "reports/item_sales/item_sales_schema.h"
#include "reports/orders/sales_order_schema.h"
#include "reports/shared/vendor_register.h"
#include "reports/store_profit/store_profit_schema.h"
#include "reports/vendor_purchase/vendor_purchase_schema.h"
#include "reports/payments/payment_schema.h"

namespace tabrix::reports {

// No table is created here: each entry only pairs a group's name with the function that creates
// its schema, and a new list is built on every call.
std::vector<store::SchemaGroup> report_schema_groups() {
  return {
      {"category sales", category::create_category_schema},
      {"item sales", item_sales::create_item_sales_schema},
      {"sales order detail", orders::create_sales_detail_schema},
      {"sales order list", orders::create_sales_list_schema},
      {"store gross profit", store_profit::create_store_profit_schema},
      {"vendor purchase", vendor_purchase::create_vendor_purchase_schema},
      {"item flow", item_flow::create_item_flow_schema},
      {"payment flow", payments::create_payment_flow_schema},
      {"payment statistics", payments::create_payment_statistics_schema},
      {"item gross profit", item_profit::create_item_profit_schema},
      // The vendor register comes last of all groups.
      {"vendor register", create_vendor_schema},
  };
}

// The path is used as given, so the caller passes the full file path and not just a folder. The
// caller owns the returned manager.
std::unique_ptr<store::DatabaseManager> open_report_database(const std::filesystem::path& path) {
  return std::make_unique<store::DatabaseManager>(path, report_schema_groups());
}

ReportServices create_report_services(api::ApiClient& client, store::DatabaseManager& database) {
  ReportServices services;
  // bulk_download_jobs reads these two pointers and returns an empty list when either is null, so
  // they have to be set along with the services.
  services.client = &client;
  services.database = &database;
  services.category_sales = std::make_unique<category::SalesDataService>(client, database);
  services.item_sales = std::make_unique<item_sales::ItemSalesDataService>(client, database);
  services.store_profit = std::make_unique<store_profit::StoreProfitDataService>(client, database);
  services.item_profit = std::make_unique<item_profit::ProfitDataService>(client, database);
  services.vendor_purchase = std::make_unique<vendor_purchase::VendorPurchaseDataService>(client, database);
  services.item_flow = std::make_unique<item_flow::ItemFlowDataService>(client, database);
  services.sales_detail = std::make_unique<orders::SalesDetailDataService>(client, database);
  services.sales_list = std::make_unique<orders::SalesListDataService>(client, database);
  services.payment_flow = std::make_unique<payments::PaymentFlowDataService>(client, database);
  // This constructor takes the database first and the client as a pointer, unlike its neighbours.
  services.payment_statistics = std::make_unique<payments::PaymentStatisticsDataService>(database, &client);
  return services;
}

}  // namespace tabrix::reports
