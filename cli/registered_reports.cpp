// `download REPORT …` and `report REPORT …` for every registered report: the options, the help
// and the outputs come from the report's descriptor, so every report has them all.
#include "cli/registered_reports.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "cli/report_cli_support.h"
#include "reports/catalog/report_registry.h"
#include "reports/shared/period_compare.h"
#include "store/local_time.h"

namespace tabrix::cli {

namespace {

using reports::FilterSpec;
using reports::ReportDescriptor;

// Help text for reports whose rows can be joined across both periods. Reports that compare only
// their daily series get the next text instead.
constexpr const char* kCompareMeaning =
    "与对比期并列：previous 环比（整月对整月，否则紧挨着的同样天数）、year 同比（去年同日，2 月 29 日对 2 月 28 日）、"
    "year-weekday 按星期同比（364 天前）或 起始日..结束日；每个数字列后加「(对比)」「增减」「增减%」";
constexpr const char* kCompareSeriesMeaning =
    "只与 --series 同用：同时输出对比期每天的合计 {\"current\": {…}, \"comparison\": {…}}（按第几天配对）";

// The value after an option among the raw arguments; empty when absent.
std::string raw_value(const std::vector<std::string>& args, const std::string& option) {
  // Reads the arguments before they are parsed, because the comparison range of a download is
  // settled ahead of run_report_download. The first occurrence counts, and an option at the very
  // end has no value.
  const auto found = std::find(args.begin(), args.end(), option);
  return found == args.end() || found + 1 == args.end() ? std::string() : *(found + 1);
}

// The comparison range of --compare; nothing when the option is absent. A choice it cannot
// resolve is a command-line error (std::invalid_argument).
std::optional<reports::DateRange> compare_range(const std::string& from, const std::string& to,
                                                const std::string& choice) {
  // An empty choice means no comparison and is not an error. The exception below is caught by
  // run_registered_download on the download path and by run_report_query on the report path, and
  // both answer it with the usage exit code.
  if (choice.empty()) return std::nullopt;
  const auto range = reports::comparison_range({from, to}, choice);
  if (!range) {
    throw std::invalid_argument("--compare 应为 previous、year、year-weekday 或 起始日..结束日（YYYY-MM-DD..YYYY-MM-DD）：" +
                                choice);
  }
  return range;
}

// A CommandHelp over texts made at run time (CommandHelp itself only views its texts).
class BuiltHelp {
 public:
  // Usage and options start empty. The add methods append to the usage line and to the option list
  // in call order, which is the order the help shows them in.
  BuiltHelp(std::string command, std::string about, std::string note = {})
      : command_(std::move(command)), about_(std::move(about)), note_(std::move(note)) {}
  // The name goes into the usage line before it is moved into the list; the other way round the
  // usage would receive an emptied string.
  void add(std::string name, std::string meaning) {
    usage_ += (usage_.empty() ? "" : " ") + name;
    names_.push_back(std::move(name));
    meanings_.push_back(std::move(meaning));
  }
  // An option shown in brackets in the usage line.
  void add_optional(std::string name, std::string meaning, const std::string& in_usage = {}) {
    // `in_usage` replaces the name in the usage line only, for example to show the allowed choices
    // there while the option list keeps the short form.
    usage_ += (usage_.empty() ? "[" : " [") + (in_usage.empty() ? name : in_usage) + "]";
    names_.push_back(std::move(name));
    meanings_.push_back(std::move(meaning));
  }
  // For text that covers several options at once. Each of them is then listed with
  // add_option_only.
  void add_usage_only(const std::string& text) { usage_ += (usage_.empty() ? "" : " ") + text; }
  // The usage line shows the last option added as `text` instead of its name.
  void set_last_usage(const std::string& text) {
    // Cuts the last name off the end by its byte length, so it is valid only directly after add().
    // With "--x V" added last, 5 bytes go and "--x a|b" can take their place. After add_optional
    // the line ends in a bracket and the cut would fall in the wrong place.
    usage_.resize(usage_.size() - names_.back().size());
    usage_ += text;
  }
  void add_option_only(std::string name, std::string meaning) {
    names_.push_back(std::move(name));
    meanings_.push_back(std::move(meaning));
  }
  // The returned CommandHelp views the strings held here, so this object must stay alive and
  // unchanged for as long as the help is used. That is why callers keep a named BuiltHelp beside
  // it. The options are rebuilt on every call, so calling twice does not list them twice.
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

// Joins the choices for a message, with "或" before the last one. Three choices a, b, c give "a、b 或
// c", two give "a 或 b", and a single one stands alone.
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
    // A required filter is shown without brackets. It is added under its plain name first, then
    // the usage part is swapped for the version with the choices, such as "--x a|b", or with the
    // value placeholder when the choices are open.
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
    // The option list shows the placeholder, while the usage line shows the fixed choices when
    // there are any.
    help.add_optional(filter.option + " " + filter.value, filter.help, in_usage);
  }
}

BuiltHelp download_help(const ReportDescriptor& report, const reports::DownloadSpec& download) {
  // The texts from the descriptor are copied into the BuiltHelp, so the help does not depend on
  // temporaries such as the joined command name.
  BuiltHelp help("download " + report.id, download.about, std::string(kDownloadNote));
  help.add(std::string(kRangeOption.name), std::string(kRangeOption.meaning));
  add_filters(help, download.options);
  help.add_optional("--compare 对比期", "同时下载对比期（previous 环比、year 同比、year-weekday 按星期同比，或 起始日..结束日）",
                    "--compare previous|year|year-weekday|起始日..结束日");
  help.add_optional("--stores all|ID,…", std::string(kDownloadStoresOption.meaning));
  help.add_optional(std::string(kForceOption.name), std::string(kForceOption.meaning));
  return help;
}

BuiltHelp report_help(const ReportDescriptor& report) {
  // A report without a longer description falls back to its one-line summary.
  BuiltHelp help("report " + report.id, report.about.empty() ? report.summary : report.about);
  help.add(std::string(kRangeOption.name), std::string(kRangeOption.meaning));
  help.add_optional("--stores all|ID,…", std::string(kReportStoresOption.meaning));
  // The same condition is passed on as a setting in run_registered_report, so the option is listed
  // exactly when the parser accepts it.
  if (!report.fixed_decimal_places) {
    help.add_optional(std::string(kDecimalsOption.name),
                      "小数位 0 到 6，默认 " + std::to_string(report.default_decimal_places));
  }
  add_filters(help, report.filters);
  // This condition must match the one under which run_registered_report adds --compare to the
  // known options; otherwise the help would offer an option that is refused, or hide one that
  // works.
  if (report.matches_rows || report.series) {
    help.add_optional("--compare 对比期", reports::compares_rows(report) ? kCompareMeaning : kCompareSeriesMeaning,
                      "--compare previous|year|year-weekday|起始日..结束日");
  }
  if (report.matches_rows) help.add_optional("--same-stores", "仅可比门店：只算两个时期都有数据的店铺");
  help.add_optional(std::string(kCsvOption.name), std::string(kCsvOption.meaning));
  help.add_optional(std::string(kXlsxOption.name), std::string(kXlsxOption.meaning));
  // The output switches exclude each other, so they share one bracket in the usage line and are
  // explained one by one below.
  help.add_usage_only(report.series ? "[--json | --series]" : "[--json]");
  help.add_option_only(std::string(kJsonOption.name), std::string(kJsonOption.meaning));
  if (report.series) {
    help.add_option_only(std::string(kSeriesOption.name),
                         "输出每天的「" + report.series_figure + "」合计 {\"YYYY-MM-DD\": 数值, …}，不能与 --json、--csv、"
                         "--xlsx 同用");
  }
  return help;
}

// The option names alone, in the form in which the parser takes its list of known options.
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
    // Only the presence of the option is checked here, not whether a usable value follows it.
    if (filter.required && named == args.end()) {
      session.io().err << "缺少选项 " << filter.option << "（" << filter.label << "）。\n" << usage_text(help) << "\n";
      return false;
    }
    // A filter without a fixed list takes any text, so there is nothing to compare.
    if (filter.choices.empty()) continue;
    // Every occurrence is looked at, so a wrong value is caught even when the option is repeated
    // and another occurrence is right.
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
    // Values are stored under the filter's key, not its option name. An option that was not given
    // gets no entry at all, which keeps it distinct from one given with an empty value.
    if (options.has(filter.option)) values[filter.key] = options.value(filter.option);
  }
  return values;
}

// The report of both periods into `output`: joined rows, or both days' series. A comparison
// range not downloaded for every chosen store is refused with the count of its missing store-days.
void compare_periods(store::DatabaseManager& database, const ReportDescriptor& report, reports::ReportQuery query,
                     const reports::DateRange& range, bool same_stores, bool series, QueryOutput& output) {
  // Some reports have a daily series but no rows that can be matched across periods. Asking those
  // for a row comparison is a usage error, which is why this one exception is
  // std::invalid_argument while the later ones are runtime errors.
  if (!series && !reports::compares_rows(report)) {
    throw std::invalid_argument("「" + report.title + "」没有可逐行对比的汇总，--compare 请与 --series 同用。");
  }
  // The copy keeps stores, filters and decimal places, so the two periods differ in their dates
  // alone.
  reports::ReportQuery before = query;
  before.from = range.from;
  before.to = range.to;
  const std::vector<std::string> stores = query.stores_or_own();
  const std::size_t missing = reports::missing_store_days(database, report, before, stores, store::local_today());
  // Days that were never downloaded would count as days without figures and show up as false
  // growth, so the comparison stops here and names the download command to run.
  if (missing > 0) {
    throw std::runtime_error("对比期 " + range.from + " 至 " + range.to + " 还有 " + std::to_string(missing) +
                             " 个店日未下载，请先运行 tabrix-cli download " + report.id + " --from " + range.from +
                             " --to " + range.to + "（或在 download 时加 --compare）。");
  }
  if (same_stores && !stores.empty()) {
    // A store opened or closed in between would look like growth or loss.
    const auto now = reports::stores_with_rows(database, report, {query.from, query.to}, stores);
    const auto then = reports::stores_with_rows(database, report, range, stores);
    // Keeps the stores present in both periods, in the order of the current one: {1, 2, 3} now and
    // {2, 3, 4} then leave {2, 3}.
    std::vector<std::string> both;
    for (const auto& id : now) {
      if (std::find(then.begin(), then.end(), id) != then.end()) both.push_back(id);
    }
    // An empty list must not be passed on: empty store_ids is also what a query has when --stores
    // was not given, so it would not mean "no stores". With a common store found, both queries get
    // the same list.
    if (both.empty()) throw std::runtime_error("两个时期都有数据的店铺一家也没有（--same-stores）。");
    query.store_ids = both;
    before.store_ids = both;
  }
  // In series mode each period is kept as its own daily series and nothing is joined. Otherwise
  // the two results are merged row by row at the requested decimal places.
  if (series) {
    output.series = report.series(database, query);
    output.comparison_series = report.series(database, before);
    return;
  }
  output.result = reports::compared_result(report, report.query(database, query), report.query(database, before),
                                           query.decimal_places);
}

}  // namespace

int run_registered_download(CliSession& session, const ReportDescriptor& report, const std::vector<std::string>& args) {
  if (report.downloads.empty()) return kExitUsage;
  // Only the first download of the descriptor is used; its options also drive the help, the checks
  // and the filter values below.
  const reports::DownloadSpec& download = report.downloads.front();
  // `built` owns the texts that `help` views, so it has to stay in scope until run_report_download
  // has returned.
  BuiltHelp built = download_help(report, download);
  const CommandHelp help = built.help();
  if (!choices_ok(session, args, download.options, help)) return kExitUsage;
  std::optional<reports::DateRange> comparison;
  try {
    // The comparison range is worked out before the login, so a choice that cannot be resolved is
    // reported without touching the network.
    comparison = compare_range(raw_value(args, "--from"), raw_value(args, "--to"), raw_value(args, "--compare"));
  } catch (const std::invalid_argument& error) {
    session.io().err << error.what() << "\n" << usage_text(help) << "\n";
    return kExitUsage;
  }
  // The download's own options plus --compare are announced to the parser, although --compare has
  // already been evaluated above.
  std::vector<std::string> own = option_names(download.options);
  own.emplace_back("--compare");
  return run_report_download(
      session, args, help,
      [&download, &comparison](const DownloadJob& job) {
        reports::DownloadRequest request{job.range.from, job.range.to, job.store_list, job.force, job.progress, {}};
        request.options = filter_values(job.options, download.options);
        download.run(job.client, job.database, request);
        // The same request is reused with other dates, so stores, options and --force apply to
        // both periods. The comparison comes second: if the first download throws or is cancelled,
        // it is not started.
        if (comparison) {
          request.from = comparison->from;
          request.to = comparison->to;
          download.run(job.client, job.database, request);
        }
      },
      own);
}

int run_registered_report(CliSession& session, const ReportDescriptor& report, const std::vector<std::string>& args) {
  BuiltHelp built = report_help(report);
  const CommandHelp help = built.help();
  if (!choices_ok(session, args, report.filters, help)) return kExitUsage;
  std::vector<std::string> rest = args;
  // --same-stores takes no value and is in none of the lists of known options, so it is removed
  // from a copy of the arguments before they are parsed.
  const bool same_stores = take_flag(rest, "--same-stores");
  std::vector<std::string> own = option_names(report.filters);
  if (report.matches_rows || report.series) own.emplace_back("--compare");
  // The settings come straight from the descriptor: which marker table names the stores, the
  // default decimal places, and whether --decimals and --series exist for this report.
  ReportQuerySettings settings{report.marker_table, report.default_decimal_places, !report.fixed_decimal_places,
                               static_cast<bool>(report.series)};
  return run_report_query(session, rest, own, help, settings, [&report, same_stores](const QueryJob& job) {
    reports::ReportQuery query;
    query.from = job.range.from;
    query.to = job.range.to;
    query.store_ids = job.store_ids;
    query.store_list = job.store_list;
    query.decimal_places = job.decimal_places;
    query.filters = filter_values(job.options, report.filters);
    // Named stores are queried without a login, and the own store and the head-store flag then
    // keep their defaults. auth() is read only when there was a login to fill it.
    if (job.logged_in) {
      const api::AuthContext own = job.client.auth();
      query.own_store_id = own.store_id;
      query.head_store = own.is_head_store();
    }
    QueryOutput output;
    output.sheet_name = report.title;
    // The range comes from the parsed options here. A choice that cannot be resolved throws
    // through this lambda, and run_report_query turns that into the usage exit code.
    const auto comparison = compare_range(query.from, query.to, job.options.value("--compare"));
    if (!comparison) {
      // Exactly one of series and result is filled, in step with job.series, because
      // run_report_query reads the one that matches the flag.
      if (job.series) {
        output.series = report.series(job.database, query);
      } else {
        output.result = report.query(job.database, query);
      }
      return output;
    }
    compare_periods(job.database, report, query, *comparison, same_stores, job.series, output);
    return output;
  });
}

void print_registered_help(std::ostream& out, const ReportDescriptor& report, bool download) {
  // A report that has no download gets its report help even when the download help was asked for.
  if (download && !report.downloads.empty()) {
    BuiltHelp built = download_help(report, report.downloads.front());
    print_help(out, built.help());
    return;
  }
  BuiltHelp built = report_help(report);
  print_help(out, built.help());
}

}  // namespace tabrix::cli
