/*
 * Holds the fixed table that ties each top-level command word to its summary, its handler and its
 * help printer.
 */
#include "cli/command_table.h"

namespace tabrix::cli {

const std::vector<CliCommand>& cli_commands() {
  // Built once, on the first call, so the returned reference stays valid. The lambdas capture
  // nothing, which lets them convert to plain HelpPrinter pointers.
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

}  // namespace tabrix::cli
