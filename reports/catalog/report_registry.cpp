/*
 * Collects the descriptors of all reports into one ordered list and finds a report in it by id.
 * The list stores addresses, so a descriptor must live as long as the program does, as the static
 * one in category_report() does.
 */
#include "reports/catalog/report_registry.h"

#include "reports/category/category_report.h"
#include "reports/item_flow/item_flow_reports.h"
#include "reports/item_profit/item_profit_report.h"
#include "reports/item_sales/item_sales_report.h"
#include "reports/orders/order_reports.h"
#include "reports/payments/payment_reports.h"
#include "reports/store_profit/store_profit_report.h"
#include "reports/vendor_purchase/vendor_purchase_report.h"

namespace tabrix::reports {

const std::vector<const ReportDescriptor*>& report_registry() {
  // Filled on the first call, so it does not depend on the order in which other files' static
  // objects are set up.
  static const std::vector<const ReportDescriptor*> reports = {
      &category::category_report(),
      &item_sales::item_sales_report(),
      &item_profit::item_profit_report(),
      &orders::order_lines_report(),
      &orders::orders_report(),
      &payments::payments_report(),
      &payments::payment_statistics_report(),
      &store_profit::store_profit_report(),
      &vendor_purchase::vendor_purchase_report(),
      &item_flow::item_flow_report(),
      &item_flow::reconcile_report(),
  };
  return reports;
}

const ReportDescriptor* find_report(std::string_view id) {
  // The id must match exactly and the first hit wins, so a second report with the same id could
  // not be reached here.
  for (const ReportDescriptor* report : report_registry()) {
    if (report->id == id) return report;
  }
  return nullptr;
}

}  // namespace tabrix::reports
