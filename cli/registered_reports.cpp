// `download REPORT …` and `report REPORT …` for every registered report: the options, the help
// and the outputs come from the report's descriptor, so every report has them all.
#include "cli/registered_reports.h"

#include <algorithm>
#include <ostream>

#include "cli/report_cli_support.h"
#include "reports/catalog/report_registry.h"

namespace tabrix::cli {

namespace {

using reports::FilterSpec;
using reports::ReportDescriptor;

// A CommandHelp over texts made at run time (CommandHelp itself only views its texts).
class BuiltHelp {
 public:
  BuiltHelp(std::string command, std::string about, std::string note = {})
      : command_(std::move(command)), about_(std::move(about)), note_(std::move(note)) {}
  void add(std::string name, std::string meaning) {
    usage_ += (usage_.empty() ? "" : " ") + name;
    names_.push_back(std::move(name));
    meanings_.push_back(std::move(meaning));
  }
  // An option shown in brackets in the usage line.
  void add_optional(std::string name, std::string meaning, const std::string& in_usage = {}) {
    usage_ += (usage_.empty() ? "[" : " [") + (in_usage.empty() ? name : in_usage) + "]";
    names_.push_back(std::move(name));
    meanings_.push_back(std::move(meaning));
  }
  void add_usage_only(const std::string& text) { usage_ += (usage_.empty() ? "" : " ") + text; }
  // The usage line shows the last option added as `text` instead of its name.
  void set_last_usage(const std::string& text) {
    usage_.resize(usage_.size() - names_.back().size());
    usage_ += text;
  }
  void add_option_only(std::string name, std::string meaning) {
    names_.push_back(std::move(name));
    meanings_.push_back(std::move(meaning));
  }
  CommandHelp help() {
    options_.clear();
    for (std::size_t i = 0; i < names_.size(); ++i) options_.push_back({names_[i], meanings_[i]});
    return CommandHelp{command_, usage_, about_, options_, note_};
  }

 private:
  std::string command_, usage_, about_, note_;
  std::vector<std::string> names_, meanings_;
  std::vector<OptionHelp> options_;
};

std::string joined_choices(const FilterSpec& filter) {
  std::string text;
  for (std::size_t i = 0; i < filter.choices.size(); ++i) {
    if (i > 0) text += i + 1 == filter.choices.size() ? " 或 " : "、";
    text += filter.choices[i];
  }
  return text;
}

void add_filters(BuiltHelp& help, const std::vector<FilterSpec>& filters) {
  for (const auto& filter : filters) {
    std::string in_usage = filter.option + " ";
    if (filter.required) {
      for (std::size_t i = 0; i < filter.choices.size(); ++i) in_usage += (i > 0 ? "|" : "") + filter.choices[i];
      if (filter.choices.empty()) in_usage += filter.value;
      help.add(filter.option + " " + filter.value, "必填：" + filter.help);
      help.set_last_usage(in_usage);
      continue;
    }
    if (filter.choices.empty()) {
      in_usage += filter.value;
    } else {
      for (std::size_t i = 0; i < filter.choices.size(); ++i) in_usage += (i > 0 ? "|" : "") + filter.choices[i];
    }
    help.add_optional(filter.option + " " + filter.value, filter.help, in_usage);
  }
}

BuiltHelp download_help(const ReportDescriptor& report, const reports::DownloadSpec& download) {
  BuiltHelp help("download " + report.id, download.about, std::string(kDownloadNote));
  help.add(std::string(kRangeOption.name), std::string(kRangeOption.meaning));
  add_filters(help, download.options);
  help.add_optional("--stores all|ID,…", std::string(kDownloadStoresOption.meaning));
  help.add_optional(std::string(kForceOption.name), std::string(kForceOption.meaning));
  return help;
}

BuiltHelp report_help(const ReportDescriptor& report) {
  BuiltHelp help("report " + report.id, report.about.empty() ? report.summary : report.about);
  help.add(std::string(kRangeOption.name), std::string(kRangeOption.meaning));
  help.add_optional("--stores all|ID,…", std::string(kReportStoresOption.meaning));
  if (!report.fixed_decimal_places) {
    help.add_optional(std::string(kDecimalsOption.name),
                      "小数位 0 到 6，默认 " + std::to_string(report.default_decimal_places));
  }
  add_filters(help, report.filters);
  help.add_optional(std::string(kCsvOption.name), std::string(kCsvOption.meaning));
  help.add_optional(std::string(kXlsxOption.name), std::string(kXlsxOption.meaning));
  help.add_usage_only(report.series ? "[--json | --series]" : "[--json]");
  help.add_option_only(std::string(kJsonOption.name), std::string(kJsonOption.meaning));
  if (report.series) {
    help.add_option_only(std::string(kSeriesOption.name),
                         "输出每天的「" + report.series_figure + "」合计 {\"YYYY-MM-DD\": 数值, …}，不能与 --json、--csv、"
                         "--xlsx 同用");
  }
  return help;
}

std::vector<std::string> option_names(const std::vector<FilterSpec>& filters) {
  std::vector<std::string> names;
  for (const auto& filter : filters) names.push_back(filter.option);
  return names;
}

// A required filter left out, or a value outside a filter's fixed list: the reason and the
// usage printed; false.
bool choices_ok(CliSession& session, const std::vector<std::string>& args, const std::vector<FilterSpec>& filters,
                const CommandHelp& help) {
  for (const auto& filter : filters) {
    const auto named = std::find(args.begin(), args.end(), filter.option);
    if (filter.required && named == args.end()) {
      session.io().err << "缺少选项 " << filter.option << "（" << filter.label << "）。\n" << usage_text(help) << "\n";
      return false;
    }
    if (filter.choices.empty()) continue;
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
      if (args[i] != filter.option) continue;
      const std::string& value = args[i + 1];
      if (std::find(filter.choices.begin(), filter.choices.end(), value) != filter.choices.end()) continue;
      session.io().err << "未知的" << filter.label << ": " << value << "（" << filter.option << " 应为 "
                       << joined_choices(filter) << "）\n"
                       << usage_text(help) << "\n";
      return false;
    }
  }
  return true;
}

std::map<std::string, std::string> filter_values(const ParsedOptions& options, const std::vector<FilterSpec>& filters) {
  std::map<std::string, std::string> values;
  for (const auto& filter : filters) {
    if (options.has(filter.option)) values[filter.key] = options.value(filter.option);
  }
  return values;
}

}  // namespace

int run_registered_download(CliSession& session, const ReportDescriptor& report, const std::vector<std::string>& args) {
  if (report.downloads.empty()) return kExitUsage;
  const reports::DownloadSpec& download = report.downloads.front();
  BuiltHelp built = download_help(report, download);
  const CommandHelp help = built.help();
  if (!choices_ok(session, args, download.options, help)) return kExitUsage;
  return run_report_download(
      session, args, help,
      [&download](const DownloadJob& job) {
        reports::DownloadRequest request{job.range.from, job.range.to, job.store_list, job.force, job.progress, {}};
        request.options = filter_values(job.options, download.options);
        download.run(job.client, job.database, request);
      },
      option_names(download.options));
}

int run_registered_report(CliSession& session, const ReportDescriptor& report, const std::vector<std::string>& args) {
  BuiltHelp built = report_help(report);
  const CommandHelp help = built.help();
  if (!choices_ok(session, args, report.filters, help)) return kExitUsage;
  std::vector<std::string> own = option_names(report.filters);
  ReportQuerySettings settings{report.marker_table, report.default_decimal_places, !report.fixed_decimal_places,
                               static_cast<bool>(report.series)};
  return run_report_query(session, args, own, help, settings, [&report](const QueryJob& job) {
    reports::ReportQuery query;
    query.from = job.range.from;
    query.to = job.range.to;
    query.store_ids = job.store_ids;
    query.store_list = job.store_list;
    query.decimal_places = job.decimal_places;
    query.filters = filter_values(job.options, report.filters);
    if (job.logged_in) {
      const api::AuthContext own = job.client.auth();
      query.own_store_id = own.store_id;
      query.head_store = own.is_head_store();
    }
    QueryOutput output;
    output.sheet_name = report.title;
    if (job.series) {
      output.series = report.series(job.database, query);
    } else {
      output.result = report.query(job.database, query);
    }
    return output;
  });
}

void print_registered_help(std::ostream& out, const ReportDescriptor& report, bool download) {
  if (download && !report.downloads.empty()) {
    BuiltHelp built = download_help(report, report.downloads.front());
    print_help(out, built.help());
    return;
  }
  BuiltHelp built = report_help(report);
  print_help(out, built.help());
}

}  // namespace tabrix::cli
