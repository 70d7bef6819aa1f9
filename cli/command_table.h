#pragma once
// The commands of tabrix-cli.
//
// Adding a command: write `int run_<name>(CliSession&, const std::vector<std::string>& args)` in
// its own file (cli/<name>_command.cpp), declare it below, write its CommandHelp
// (cli/command_help.h) and add one row to cli_commands() in command_table.cpp.
//
// Adding a report: write `download` and `report` handlers for it in the report's own file
// (e.g. cli/category_commands.cpp), declare them below, write their CommandHelp and add one row
// to report_commands(). `tabrix-cli download <report> ...` and `tabrix-cli report <report> ...`
// then find it; the arguments after the report name reach the handler unchanged, except that
// `--help` or `-h` among them prints the help instead.
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/cli_session.h"
#include "cli/command_help.h"

namespace tabrix::cli {

using CommandHandler = int (*)(CliSession& session, const std::vector<std::string>& args);
// Prints the help that fits the arguments after the command (a command with subcommands picks one).
using HelpPrinter = void (*)(std::ostream& out, const std::vector<std::string>& args);

struct CliCommand {
  const char* name;
  const char* summary;  // one line in the list of commands
  CommandHandler run;
  // `--help` or `-h` after the command prints this instead of running it (null: the command
  // handles them itself).
  HelpPrinter help = nullptr;
};

struct ReportCommand {
  const char* report;         // e.g. "category"
  const char* title;          // e.g. "销售分类统计"
  CommandHandler download;    // may be null while a report only reads
  CommandHandler report_rows; // may be null while a report only downloads
  const CommandHelp* download_help = nullptr;
  const CommandHelp* report_help = nullptr;
};

const std::vector<CliCommand>& cli_commands();
const std::vector<ReportCommand>& report_commands();

int run_login(CliSession& session, const std::vector<std::string>& args);
int run_stores(CliSession& session, const std::vector<std::string>& args);
int run_download(CliSession& session, const std::vector<std::string>& args);
int run_report(CliSession& session, const std::vector<std::string>& args);
// The help of `download …` and `report …`: a report's own, or the list of reports.
void print_download_help(std::ostream& out, const std::vector<std::string>& args);
void print_report_help(std::ostream& out, const std::vector<std::string>& args);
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
