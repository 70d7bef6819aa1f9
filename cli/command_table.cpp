#include "cli/command_table.h"

namespace tabrix::cli {

const std::vector<CliCommand>& cli_commands() {
  static const std::vector<CliCommand> commands = {
      {"login", "login --user NAME | --employee MERCHANT:NUMBER   (password from standard input or prompted)", &run_login},
      {"stores", "stores   (the head store's stores: id, name, system code)", &run_stores},
      {"download", "download REPORT [options]", &run_download},
      {"report", "report REPORT [options]", &run_report},
      {"export", "export stock [--stores all|ID,ID,…] [--with-zero] --csv FILE   (current stock of the stores, one file)",
       &run_export},
  };
  return commands;
}

const std::vector<ReportCommand>& report_commands() {
  static const std::vector<ReportCommand> reports = {
      {"category", "销售分类统计", &download_category, &report_category},
      {"item-sales", "商品销售统计", &download_item_sales, &report_item_sales},
      {"store-profit", "店铺毛利统计", &download_store_profit, &report_store_profit},
      {"item-profit", "商品毛利统计", &download_item_profit, &report_item_profit},
      {"vendor-purchase", "供应商进货汇总", &download_vendor_purchase, &report_vendor_purchase},
      {"item-flow", "商品货流统计", &download_item_flow, &report_item_flow},
      {"reconcile", "货流与供应商进货对账", nullptr, &report_reconcile},
      {"order-lines", "销售单明细", &download_order_lines, &report_order_lines},
      {"orders", "销售单列表", &download_orders, &report_orders},
      {"payments", "收银流水", &download_payments, &report_payments},
      {"payment-stats", "收银统计", nullptr, &report_payment_stats},
  };
  return reports;
}

}  // namespace tabrix::cli
