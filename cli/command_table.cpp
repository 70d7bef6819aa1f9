#include "cli/command_table.h"

namespace tabrix::cli {

const std::vector<CliCommand>& cli_commands() {
  static const std::vector<CliCommand> commands = {
      {"login", "登录并保存账号信息（密码从标准输入读取）", &run_login,
       [](std::ostream& out, const std::vector<std::string>&) { print_help(out, kLoginHelp); }},
      {"stores", "列出总店账号下的全部店铺", &run_stores,
       [](std::ostream& out, const std::vector<std::string>&) { print_help(out, kStoresHelp); }},
      {"download", "下载报表的缺失日期（download all：全部报表）", &run_download, &print_download_help},
      {"report", "输出报表：表格、JSON、CSV 或 Excel", &run_report, &print_report_help},
      {"export", "导出所选店铺的当前库存（export stock）", &run_export,
       [](std::ostream& out, const std::vector<std::string>&) { print_help(out, kExportStockHelp); }},
  };
  return commands;
}

const std::vector<ReportCommand>& report_commands() {
  static const std::vector<ReportCommand> reports = {
      {"category", "销售分类统计", &download_category, &report_category, &kCategoryDownloadHelp, &kCategoryReportHelp},
      {"item-sales", "商品销售统计", &download_item_sales, &report_item_sales, &kItemSalesDownloadHelp,
       &kItemSalesReportHelp},
      {"store-profit", "店铺毛利统计", &download_store_profit, &report_store_profit, &kStoreProfitDownloadHelp,
       &kStoreProfitReportHelp},
      {"item-profit", "商品毛利统计", &download_item_profit, &report_item_profit, &kItemProfitDownloadHelp,
       &kItemProfitReportHelp},
      {"vendor-purchase", "供应商进货汇总", &download_vendor_purchase, &report_vendor_purchase,
       &kVendorPurchaseDownloadHelp, &kVendorPurchaseReportHelp},
      {"item-flow", "商品货流统计", &download_item_flow, &report_item_flow, &kItemFlowDownloadHelp,
       &kItemFlowReportHelp},
      {"reconcile", "货流与供应商进货对账", nullptr, &report_reconcile, nullptr, &kReconcileReportHelp},
      {"order-lines", "销售单明细", &download_order_lines, &report_order_lines, &kOrderLinesDownloadHelp,
       &kOrderLinesReportHelp},
      {"orders", "销售单列表", &download_orders, &report_orders, &kOrdersDownloadHelp, &kOrdersReportHelp},
      {"payments", "收银流水", &download_payments, &report_payments, &kPaymentsDownloadHelp, &kPaymentsReportHelp},
      {"payment-stats", "收银统计", nullptr, &report_payment_stats, nullptr, &kPaymentStatisticsReportHelp},
  };
  return reports;
}

}  // namespace tabrix::cli
