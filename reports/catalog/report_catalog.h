#pragma once
// Every report in one place: the schema groups in the order the database creates
// them, and one data service per report. A new report adds one line to
// report_schema_groups() and one member to ReportServices.
#include <filesystem>
#include <memory>
#include <vector>

#include "reports/category/sales_data_service.h"
#include "reports/item_flow/item_flow_data_service.h"
#include "reports/item_profit/profit_data_service.h"
#include "reports/item_sales/item_sales_data_service.h"
#include "reports/store_profit/store_profit_data_service.h"
#include "reports/vendor_purchase/vendor_purchase_data_service.h"
#include "reports/orders/sales_detail_data_service.h"
#include "reports/orders/sales_list_data_service.h"
#include "reports/payments/payment_flow_data_service.h"
#include "reports/payments/payment_statistics_data_service.h"
#include "store/database_manager.h"

namespace tabrix::api {
class ApiClient;
}

namespace tabrix::reports {

inline constexpr const char* kReportDatabaseFileName = "sales_data.sqlite";

// In creation order: category sales, item sales, sales order detail, sales order
// list, payment flow, store gross profit, vendor purchase, item flow, payment
// statistics, item gross profit, vendor register.
std::vector<store::SchemaGroup> report_schema_groups();

// Opens (creating when missing) the report database with every report's schema.
std::unique_ptr<store::DatabaseManager> open_report_database(const std::filesystem::path& path);

// One data service per report, sharing the one client and the one database.
struct ReportServices {
  api::ApiClient* client = nullptr;
  store::DatabaseManager* database = nullptr;
  std::unique_ptr<category::SalesDataService> category_sales;
  std::unique_ptr<item_sales::ItemSalesDataService> item_sales;
  std::unique_ptr<store_profit::StoreProfitDataService> store_profit;
  std::unique_ptr<item_profit::ProfitDataService> item_profit;
  std::unique_ptr<vendor_purchase::VendorPurchaseDataService> vendor_purchase;
  std::unique_ptr<item_flow::ItemFlowDataService> item_flow;
  std::unique_ptr<orders::SalesDetailDataService> sales_detail;
  std::unique_ptr<orders::SalesListDataService> sales_list;
  std::unique_ptr<payments::PaymentFlowDataService> payment_flow;
  std::unique_ptr<payments::PaymentStatisticsDataService> payment_statistics;
};

ReportServices create_report_services(api::ApiClient& client, store::DatabaseManager& database);

}  // namespace tabrix::reports
