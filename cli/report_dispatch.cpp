// `download REPORT ...` and `report REPORT ...`: find the report's handler in the table.
#include <ostream>

#include "cli/command_table.h"

namespace tabrix::cli {
namespace {
int dispatch(CliSession& session, const std::vector<std::string>& args, bool download) {
  auto& err = session.io().err;
  const std::string verb = download ? "download" : "report";
  auto list_reports = [&] {
    if (download) err << "  all\t全部菜单数据（依次下载每个报表的缺失日期）\n";
    for (const auto& entry : report_commands()) {
      if (download ? entry.download != nullptr : entry.report_rows != nullptr) {
        err << "  " << entry.report << "\t" << entry.title << "\n";
      }
    }
  };
  if (args.empty()) {
    err << "用法: tabrix-cli " << verb << " REPORT [选项]，可用的报表:\n";
    list_reports();
    return kExitUsage;
  }
  if (download && args[0] == "all") return run_download_all(session, {args.begin() + 1, args.end()});
  for (const auto& entry : report_commands()) {
    const CommandHandler handler = download ? entry.download : entry.report_rows;
    if (args[0] == entry.report && handler) return handler(session, {args.begin() + 1, args.end()});
  }
  err << "未知报表: " << args[0] << "，可用的报表:\n";
  list_reports();
  return kExitUsage;
}
}  // namespace

int run_download(CliSession& session, const std::vector<std::string>& args) { return dispatch(session, args, true); }
int run_report(CliSession& session, const std::vector<std::string>& args) { return dispatch(session, args, false); }

}  // namespace tabrix::cli
