// `download REPORT ...` and `report REPORT ...`: find the report in the registry.
#include <algorithm>
#include <ostream>

#include "cli/command_table.h"
#include "cli/registered_reports.h"
#include "cli/report_cli_support.h"
#include "reports/catalog/report_registry.h"

namespace tabrix::cli {
namespace {

// Routes the two verbs to one report each: the run functions and the help functions are thin
// wrappers that pass a download flag into shared code. That flag picks the wording, the set of
// reports on offer and the handler to call. Names are looked up in the report registry, except
// "all", which exists for downloads alone and is matched before the lookup.
constexpr const char* kAllReportsName = "all";

// The registered report of a name; a report without downloads is no `download` report.
const reports::ReportDescriptor* find_report(const std::string& name, bool download) {
  const reports::ReportDescriptor* report = reports::find_report(name);
  // An unknown name and a report that cannot be downloaded give the same null, so callers treat
  // both as unknown.
  if (report == nullptr || (download && report->downloads.empty())) return nullptr;
  return report;
}

// The reports a verb offers, one per line: name and title.
void list_reports(std::ostream& out, bool download) {
  std::vector<std::pair<std::string, std::string>> lines;
  if (download) lines.emplace_back(kAllReportsName, "全部报表（依次下载每个报表的缺失日期）");
  for (const reports::ReportDescriptor* report : reports::report_registry()) {
    if (!download || !report->downloads.empty()) lines.emplace_back(report->id, report->title);
  }
  std::size_t width = 0;
  for (const auto& line : lines) width = std::max(width, display_width(line.first));
  // Pads to the widest name plus two: with a width of 12, "all" is followed by 12 - 3 + 2 = 11
  // spaces.
  for (const auto& [name, title] : lines) out << "  " << name << std::string(width - name.size() + 2, ' ') << title << "\n";
}

void print_verb_help(std::ostream& out, bool download) {
  const std::string verb = download ? "download" : "report";
  out << "用法: tabrix-cli " << verb << " 报表 --from YYYY-MM-DD --to YYYY-MM-DD [选项]\n\n"
      << (download ? "把报表数据下载到数据文件夹的本地数据库（sales_data.sqlite），只下载缺失的日期。\n"
                   : "从本地数据库输出报表：对齐的表格（默认）、--json、--csv 文件 或 --xlsx 文件。\n")
      << "\n报表:\n";
  list_reports(out, download);
  out << "\n每个报表的选项: tabrix-cli " << verb << " 报表 --help\n";
}

void print_verb_or_report_help(std::ostream& out, const std::vector<std::string>& args, bool download) {
  // The report is the first argument that is not the help option itself.
  const auto named = std::find_if(args.begin(), args.end(), [](const std::string& arg) { return !arg.starts_with("-"); });
  if (named != args.end()) {
    if (download && *named == kAllReportsName) return print_help(out, kDownloadAllHelp);
    if (const reports::ReportDescriptor* report = find_report(*named, download)) {
      return print_registered_help(out, *report, download);
    }
  }
  print_verb_help(out, download);
}

int dispatch(CliSession& session, const std::vector<std::string>& args, bool download) {
  auto& err = session.io().err;
  const std::string verb = download ? "download" : "report";
  // Must come before args[0] and args.begin() + 1 are used below, as both need at least one
  // argument.
  if (args.empty()) {
    err << "用法: tabrix-cli " << verb << " 报表 [选项]，可用的报表:\n";
    list_reports(err, download);
    return kExitUsage;
  }
  // The handlers get the options without the report name, since they accept no positional
  // arguments.
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (download && args[0] == kAllReportsName) return run_download_all(session, rest);
  if (const reports::ReportDescriptor* report = find_report(args[0], download)) {
    return download ? run_registered_download(session, *report, rest) : run_registered_report(session, *report, rest);
  }
  // The list goes to the error stream, so standard output stays empty for scripts.
  err << "未知报表: " << args[0] << "，可用的报表:\n";
  list_reports(err, download);
  return kExitUsage;
}
}  // namespace

int run_download(CliSession& session, const std::vector<std::string>& args) { return dispatch(session, args, true); }
int run_report(CliSession& session, const std::vector<std::string>& args) { return dispatch(session, args, false); }

void print_download_help(std::ostream& out, const std::vector<std::string>& args) {
  print_verb_or_report_help(out, args, true);
}
void print_report_help(std::ostream& out, const std::vector<std::string>& args) {
  print_verb_or_report_help(out, args, false);
}

}  // namespace tabrix::cli
