#pragma once
// The commands of tabrix-cli.
//
// Adding a command: write `int run_<name>(CliSession&, const std::vector<std::string>& args)` in
// its own file (cli/<name>_command.cpp), declare it below and add one row to cli_commands() in
// command_table.cpp.
//
// Adding a report: write `download` and `report` handlers for it in the report's own file
// (e.g. cli/category_commands.cpp), declare them below and add one row to report_commands().
// `tabrix-cli download <report> ...` and `tabrix-cli report <report> ...` then find it; the
// arguments after the report name reach the handler unchanged.
#include <string>
#include <vector>

#include "cli/cli_session.h"

namespace tabrix::cli {

using CommandHandler = int (*)(CliSession& session, const std::vector<std::string>& args);

struct CliCommand {
  const char* name;
  const char* usage;
  CommandHandler run;
};

struct ReportCommand {
  const char* report;         // e.g. "category"
  const char* title;          // e.g. "分类销售"
  CommandHandler download;    // may be null while a report only reads
  CommandHandler report_rows; // may be null while a report only downloads
};

const std::vector<CliCommand>& cli_commands();
const std::vector<ReportCommand>& report_commands();

int run_login(CliSession& session, const std::vector<std::string>& args);
int run_stores(CliSession& session, const std::vector<std::string>& args);
int run_download(CliSession& session, const std::vector<std::string>& args);
int run_report(CliSession& session, const std::vector<std::string>& args);
int run_export(CliSession& session, const std::vector<std::string>& args);
// `download all`: every report's missing days in one go.
int run_download_all(CliSession& session, const std::vector<std::string>& args);

int download_category(CliSession& session, const std::vector<std::string>& args);
int report_category(CliSession& session, const std::vector<std::string>& args);
int download_item_sales(CliSession& session, const std::vector<std::string>& args);
int report_item_sales(CliSession& session, const std::vector<std::string>& args);
int download_store_profit(CliSession& session, const std::vector<std::string>& args);
int report_store_profit(CliSession& session, const std::vector<std::string>& args);
int download_item_profit(CliSession& session, const std::vector<std::string>& args);
int report_item_profit(CliSession& session, const std::vector<std::string>& args);
int download_vendor_purchase(CliSession& session, const std::vector<std::string>& args);
int report_vendor_purchase(CliSession& session, const std::vector<std::string>& args);
int download_item_flow(CliSession& session, const std::vector<std::string>& args);
int report_item_flow(CliSession& session, const std::vector<std::string>& args);
int report_reconcile(CliSession& session, const std::vector<std::string>& args);
int download_order_lines(CliSession& session, const std::vector<std::string>& args);
int report_order_lines(CliSession& session, const std::vector<std::string>& args);
int download_orders(CliSession& session, const std::vector<std::string>& args);
int report_orders(CliSession& session, const std::vector<std::string>& args);
int download_payments(CliSession& session, const std::vector<std::string>& args);
int report_payments(CliSession& session, const std::vector<std::string>& args);
int report_payment_stats(CliSession& session, const std::vector<std::string>& args);

}  // namespace tabrix::cli
