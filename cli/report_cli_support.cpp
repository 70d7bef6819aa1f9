/*
 * Runs the common course of every `download` and `report` command, so that each command only
 * supplies a callback for its own work. The arguments are stripped of flags, parsed and checked in
 * full first; only then follow the login, the database, the store list and the callback. Downloads
 * report progress through a callback that also polls the Ctrl-C flag, which an InterruptGuard sets
 * up for the length of the run. Reports return their data, which is then written to files or
 * printed as JSON or as an aligned table. Exceptions end here as a message on the error stream and
 * an exit code.
 */
#include "cli/report_cli_support.h"

#include <unistd.h>

#include <atomic>
#include <csignal>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>

#include "reports/catalog/report_catalog.h"
#include "reports/shared/record_fields.h"
#include "reports/shared/result_export.h"
#include "store/csv_writer.h"
#include "store/download_cycle.h"
#include "store/local_time.h"
#include "store/marker_table.h"
#include "store/xlsx_writer.h"

namespace tabrix::cli {

namespace {

// Splits at commas, trims blanks, and drops empty parts and repeats while keeping the order: " 12,
// 7,,12" gives "12" and "7". After the last part `begin` is one past the size, which ends the
// loop. A part of blanks alone is erased whole, because find_first_not_of then returns npos.
std::vector<std::string> split_ids(const std::string& text) {
  std::vector<std::string> ids;
  std::size_t begin = 0;
  while (begin <= text.size()) {
    const std::size_t comma = std::min(text.find(',', begin), text.size());
    std::string id = text.substr(begin, comma - begin);
    id.erase(0, id.find_first_not_of(" \t"));
    id.erase(id.find_last_not_of(" \t") + 1);
    if (!id.empty() && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    begin = comma + 1;
  }
  return ids;
}

// Ids may arrive as strings or as integers. Both become plain text, so they can be compared with
// what was typed after --stores. Any other type counts as having no id.
std::string record_id(const api::StoreRecord& record) {
  const auto found = record.find("id");
  if (found == record.end()) return {};
  if (found->is_string()) return found->get<std::string>();
  if (found->is_number_integer()) return found->dump();
  return {};
}

// Code point of the UTF-8 sequence at text[i]; advances i.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  // The lead byte gives the length, and the mask keeps its payload bits. For "序" (E5 BA 8F) the
  // length is 3 and the mask 0x0F, so 5, then 0x17A, then 0x5E8F. `i` must be inside the text on
  // entry. A sequence cut off at the end is decoded from what is there, and `i` may then pass the
  // size, so callers compare with `<`.
  const auto byte = static_cast<unsigned char>(text[i]);
  const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
  char32_t point = length == 1 ? byte : byte & (0x3F >> (length - 1));
  for (int k = 1; k < length && i + k < text.size(); ++k) point = (point << 6) | (text[i + k] & 0x3F);
  i += static_cast<std::size_t>(length);
  return point;
}

// The characters counted as two terminal columns, chiefly Chinese, Japanese and Korean script and
// full-width forms. Everything else counts as one.
bool is_wide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Per-session state of the rewritten progress line.
struct ProgressState {
  // Columns taken by the line last drawn, needed to blank out its tail when the next one is
  // shorter.
  std::size_t width = 0;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  // Starts at the clock's epoch, so the first update is normally not held back by the redraw
  // limit.
  std::chrono::steady_clock::time_point drawn{};
  std::string place;  // the store-day in hand, from the last status text
};

// Set by the signal handler and polled by the running download. It must be lock-free, since a
// handler that waited for a lock held by the interrupted code would never return.
std::atomic<bool> interrupt_flag{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read from a signal handler");
struct sigaction previous_action {};
// The number of live InterruptGuard objects. It is a plain int, so guards must not be created or
// destroyed on several threads at once.
int guards = 0;

// The first Ctrl-C only records the wish to stop: exchange returns the old value, false, and the
// download ends at its next check. On the second one the default action is restored and the signal
// raised again. SIGINT is blocked while its own handler runs, so the process ends when the handler
// returns.
extern "C" void on_interrupt(int) {
  if (interrupt_flag.exchange(true)) {
    // The second Ctrl-C: leave now, the way an unhandled one would.
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
  }
}

}  // namespace

// The stream is compared by address, so a session that writes elsewhere, for instance into a
// string stream, gets plain lines even when the process itself runs on a terminal.
bool progress_on_terminal(CliSession& session) { return &session.io().out == &std::cout && ::isatty(STDOUT_FILENO); }

bool take_flag(std::vector<std::string>& args, const std::string& flag) {
  // Removes every occurrence, so a flag given twice does not reach the option parser as a
  // leftover.
  return std::erase(args, flag) > 0;
}

std::optional<ReportRange> read_report_range(const ParsedOptions& options, std::ostream& err) {
  const std::string from = options.value("--from");
  const std::string to = options.value("--to");
  if (from.empty() || to.empty()) {
    err << "请用 --from YYYY-MM-DD --to YYYY-MM-DD 指定日期范围。\n";
    return std::nullopt;
  }
  const auto first = store::parse_iso_date(from);
  const auto last = store::parse_iso_date(to);
  if (!first || !last) {
    // Names the date that failed; when both are malformed, it is the first one.
    err << "日期格式应为 YYYY-MM-DD：" << (first ? to : from) << "\n";
    return std::nullopt;
  }
  // Equal dates pass and mean a single day.
  if (*first > *last) {
    err << "开始日期不能晚于结束日期。\n";
    return std::nullopt;
  }
  // The text as typed is returned. The parsed dates serve only for the checks.
  return ReportRange{from, to};
}

// There are three valid outcomes: not given, "all", or a list with at least one id. Nothing is
// returned only for an error that has already been printed, so callers must not take it for an
// absent option.
std::optional<StoreOption> read_store_option(const ParsedOptions& options, std::ostream& err) {
  StoreOption option;
  if (!options.has("--stores")) return option;
  option.given = true;
  const std::string value = options.value("--stores");
  if (value == "all") {
    option.all = true;
    return option;
  }
  option.ids = split_ids(value);
  if (option.ids.empty()) {
    err << "--stores 应为 all 或以逗号分隔的店铺ID。\n";
    return std::nullopt;
  }
  return option;
}

std::optional<int> read_decimal_places(const ParsedOptions& options, std::ostream& err) {
  // run_report_query does not come here for a missing option, since it uses the default of the
  // report's settings instead.
  if (!options.has("--decimals")) return 3;
  const std::string text = options.value("--decimals");
  int places = -1;
  // The whole text has to be consumed: "3x" stops before the end, an empty text yields an error,
  // "+2" is refused because from_chars takes no plus sign, and "7" fails the range check.
  const auto result = std::from_chars(text.data(), text.data() + text.size(), places);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() || places < 0 || places > 6) {
    err << "--decimals 应为 0 到 6 的整数。\n";
    return std::nullopt;
  }
  return places;
}

// A value of blanks alone counts as no filter, so it does not turn into a search for an empty
// text.
std::optional<std::string> filter_option(const ParsedOptions& options, const char* name) {
  std::string value = reports::trimmed(options.value(name));
  if (value.empty()) return std::nullopt;
  return value;
}

std::vector<api::StoreRecord> stores_to_download(api::ApiClient& client, const StoreOption& option) {
  // Without --stores the list is empty and no request is made.
  if (!option.given) return {};
  std::vector<api::StoreRecord> listed = client.fetch_store_list();
  if (option.all) {
    // A record without a usable id could not be assigned to a store later on, so it is left out.
    std::erase_if(listed, [](const api::StoreRecord& record) { return record_id(record).empty(); });
    return listed;
  }
  std::vector<api::StoreRecord> chosen;
  // The chosen stores follow the order of the command line. An unknown id fails the whole command
  // before any download begins, instead of being skipped unnoticed.
  for (const auto& id : option.ids) {
    const auto found = std::find_if(listed.begin(), listed.end(),
                                    [&](const api::StoreRecord& record) { return record_id(record) == id; });
    if (found == listed.end()) throw api::ApiError("店铺列表中没有店铺ID " + id + "。");
    chosen.push_back(*found);
  }
  return chosen;
}

// Downloads and reports open the same file in the session's data directory, which is how a report
// finds what a download stored.
std::unique_ptr<store::DatabaseManager> open_session_database(CliSession& session) {
  return reports::open_report_database(session.data_dir() / reports::kReportDatabaseFileName);
}

InterruptGuard::InterruptGuard() {
  // Guards may be nested. Only the outermost one installs the handler; an inner one would
  // otherwise save our own handler as the previous one, and it would never be removed.
  if (guards++ > 0) return;
  // Cleared before the handler goes in, so that a Ctrl-C from an earlier run does not cancel this
  // one at its first check.
  interrupt_flag = false;
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previous_action);
}

// The old handler is put back before the flag is cleared. In the reverse order a Ctrl-C in between
// would leave the flag set after the guard is gone.
InterruptGuard::~InterruptGuard() {
  if (--guards > 0) return;
  sigaction(SIGINT, &previous_action, nullptr);
  interrupt_flag = false;
}

bool InterruptGuard::interrupted() { return interrupt_flag.load(); }

std::string progress_bar_line(const store::DownloadProgress& counts, std::chrono::milliseconds elapsed) {
  constexpr std::size_t kCells = 20;
  // Whole cells, rounded down: 7 of 30 gives 140 / 30 = 4. A total of zero is caught before the
  // division, and the minimum keeps the bar at 20 cells.
  const std::size_t filled = counts.total == 0 ? 0 : std::min(kCells, counts.done * kCells / counts.total);
  std::string bar = "[";
  for (std::size_t i = 0; i < kCells; ++i) bar += i < filled ? "#" : "·";
  bar += "] ";
  const std::string total = std::to_string(counts.total);
  const std::string done = std::to_string(counts.done);
  // The count is padded to the width of the total, as in "  7/120", so the text after it does not
  // shift while the number grows.
  bar += std::string(total.size() > done.size() ? total.size() - done.size() : 0, ' ') + done + "/" + total + " 店日";
  char rate[32];
  const double seconds = static_cast<double>(elapsed.count()) / 1000.0;
  // The first call can come with no time elapsed, and the rate is then shown as 0.0 instead of
  // dividing by zero.
  std::snprintf(rate, sizeof rate, "%.1f", seconds > 0 ? static_cast<double>(counts.done) / seconds : 0.0);
  bar += std::string("  ") + rate + " 店日/秒";
  const auto left = store::estimate_remaining(elapsed, counts.done, counts.total);
  // When no estimate can be made yet, a placeholder stands in for the time.
  bar += "  剩余 " + (left ? store::format_duration(*left) : std::string("--:--"));
  if (!counts.date.empty()) bar += "  " + counts.date + " " + counts.store_name;
  return bar;
}

// On a terminal one line is redrawn from the counts; elsewhere each status text becomes a line of
// its own, which suits logs. Both forms carry `stop`, so Ctrl-C works either way. The callback
// refers to the session, which must therefore outlive it.
store::ProgressCallback progress_printer(CliSession& session) {
  const auto stop = [] { return InterruptGuard::interrupted(); };
  if (!progress_on_terminal(session)) {
    return store::ProgressCallback([&session](const std::string& text) { session.io().out << text << "\n" << std::flush; },
                                   {}, stop);
  }
  // Shared, so that copies of the callback keep drawing over the same line with the same start
  // time.
  auto state = std::make_shared<ProgressState>();
  const auto draw = [&session, state](const store::DownloadProgress& counts) {
    const auto now = std::chrono::steady_clock::now();
    // A cached range finishes thousands of store-days a second: redraw ten times a second.
    if (counts.done != counts.total && now - state->drawn < std::chrono::milliseconds(100)) return;
    state->drawn = now;
    const std::string line =
        progress_bar_line(counts, std::chrono::duration_cast<std::chrono::milliseconds>(now - state->started));
    const std::size_t width = display_width(line);
    // The carriage return goes back to the start of the line, and the spaces cover what is left of
    // a longer one: after 70 columns, a line of 64 gets 6 spaces. The flush is needed because no
    // line break follows.
    session.io().out << "\r" << line << std::string(state->width > width ? state->width - width : 0, ' ')
                     << std::flush;
    state->width = std::max(width, std::size_t{1});
  };
  return store::ProgressCallback({}, draw, stop);
}

void finish_progress(CliSession& session) {
  // The redrawn line has no line break of its own, so the next message would otherwise be appended
  // to the bar. Both the success path and the error paths of a download call this before they
  // print.
  if (progress_on_terminal(session)) session.io().out << "\n";
}

void print_rows(std::ostream& out, const std::vector<std::string>& headings, const std::vector<store::ReportRow>& rows,
                RowsFormat format) {
  if (format == RowsFormat::Json) {
    Json array = Json::array();
    for (const auto& row : rows) {
      Json object = Json::object();
      // Only the cells named in the headings are written, so extra fields of a row do not appear.
      for (const auto& heading : headings) object[heading] = row.get(heading);
      array.push_back(std::move(object));
    }
    out << array.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    return;
  }
  std::vector<std::size_t> widths;
  // Widths start with the headings and grow with the widest cell. The subtraction in print_line
  // relies on this: no cell is wider than its column, so the unsigned difference cannot wrap.
  for (const auto& heading : headings) widths.push_back(display_width(heading));
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < headings.size(); ++c) widths[c] = std::max(widths[c], display_width(row.get(headings[c])));
  }
  const auto print_line = [&](const auto& text_of) {
    std::string line;
    for (std::size_t c = 0; c < headings.size(); ++c) {
      const std::string text(text_of(c));
      if (c > 0) line += "  ";
      line += text;
      // Padding is counted in terminal columns, not bytes, since a Chinese character has three
      // bytes but takes two columns. The last column is not padded, which avoids trailing blanks.
      if (c + 1 < headings.size()) line += std::string(widths[c] - display_width(text), ' ');
    }
    out << line << "\n";
  };
  print_line([&](std::size_t c) { return headings[c]; });
  for (const auto& row : rows) print_line([&](std::size_t c) { return row.get(headings[c]); });
}

std::size_t display_width(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < text.size();) width += is_wide(next_code_point(text, i)) ? 2 : 1;
  return width;
}

std::optional<ParsedOptions> parse_command(const std::vector<std::string>& args, const std::vector<std::string>& known,
                                           std::ostream& err, const CommandHelp& help) {
  ParsedOptions options = parse_options(args, known);
  // An error from the parser takes precedence; otherwise the first surplus argument is named. The
  // usage follows in both cases.
  if (!options.error.empty() || !options.positional.empty()) {
    err << (options.error.empty() ? "多余的参数：" + options.positional.front() : options.error) << "\n"
        << usage_text(help) << "\n";
    return std::nullopt;
  }
  return options;
}

DownloadStart start_download_command(CliSession& session, const std::vector<std::string>& args,
                                     const std::vector<std::string>& own_options, const CommandHelp& help) {
  auto& err = session.io().err;
  DownloadStart start;
  // Every early return below is a command-line error, so the code starts as the usage one and is
  // replaced only after the login has been tried.
  start.exit_code = kExitUsage;
  std::vector<std::string> known = {"--from", "--to", "--stores"};
  known.insert(known.end(), own_options.begin(), own_options.end());
  auto options = parse_command(args, known, err, help);
  if (!options) return start;
  const auto range = read_report_range(*options, err);
  // The stores are read only once the range is valid, so a command with several mistakes gets one
  // message.
  const auto stores = range ? read_store_option(*options, err) : std::nullopt;
  if (!range || !stores) return start;
  // The options are moved only after the range and the stores have been read from them.
  start.options = std::move(*options);
  start.range = *range;
  start.stores = *stores;
  start.exit_code = session.login_with_saved_credentials() ? kExitOk : kExitFailure;
  return start;
}

int run_report_download(CliSession& session, const std::vector<std::string>& raw_args, const CommandHelp& help,
                        const std::function<void(const DownloadJob&)>& run,
                        const std::vector<std::string>& own_options) {
  auto& err = session.io().err;
  std::vector<std::string> args = raw_args;
  const bool force = take_flag(args, "--force");
  const DownloadStart start = start_download_command(session, args, own_options, help);
  if (start.exit_code != kExitOk) return start.exit_code;
  // Set up after the login and before the database opens. It is released on every way out, so
  // Ctrl-C works as before once the command has ended. A Ctrl-C in between takes effect where the
  // progress callback is polled.
  const InterruptGuard interrupt_guard;
  try {
    auto database = open_session_database(session);
    const auto store_list = stores_to_download(session.client(), start.stores);
    const auto progress = progress_printer(session);
    run(DownloadJob{session.client(), *database, start.range, store_list, force, progress, start.options});
    finish_progress(session);
    session.io().out << (force ? "重新下载完成：" : "下载完成：") << start.range.from << " 至 " << start.range.to << "\n";
    return kExitOk;
  } catch (const store::DownloadCancelled& stopped) {
    // A cancelled download gets its own text with the progress reached, and an exit code that
    // scripts can tell from a failure. The specific handlers have to stay ahead of the
    // std::exception one, because the first matching handler is taken.
    finish_progress(session);
    err << store::stopped_text(stopped.progress()) << "\n";
    return kExitInterrupted;
  } catch (const api::ApiError& error) {
    finish_progress(session);
    err << (force ? "重新下载失败：" : "下载失败：") << error.what() << "\n";
  } catch (const std::exception& error) {
    finish_progress(session);
    err << "处理失败：" << error.what() << "\n";
  }
  return kExitFailure;
}

namespace {

// The result as a table on the terminal; several tables each under its title.
void print_result_table(std::ostream& out, const reports::ReportResult& result) {
  const auto print_table = [&](const reports::ResultTable& table) {
    if (!table.title.empty()) out << table.title << "\n";
    // An empty table with its own text shows that text; without one, the headings are printed
    // alone.
    if (table.rows.empty() && !table.empty_text.empty()) {
      out << table.empty_text << "\n";
    } else {
      print_rows(out, table.headings(), table.rows, RowsFormat::Table);
    }
  };
  // The result itself serves as the first table, and any further ones follow after a blank line.
  print_table(result);
  for (const auto& table : result.more_tables) {
    out << "\n";
    print_table(table);
  }
}

}  // namespace

int run_report_query(CliSession& session, const std::vector<std::string>& raw_args,
                     const std::vector<std::string>& own_options, const CommandHelp& help,
                     const ReportQuerySettings& settings, const std::function<QueryOutput(const QueryJob&)>& run) {
  auto& err = session.io().err;
  std::vector<std::string> args = raw_args;
  const bool json = take_flag(args, "--json");
  // --series is taken out only for reports that have a series. For the others it stays in the
  // arguments and is left to the parser.
  const bool series = settings.series && take_flag(args, "--series");
  std::vector<std::string> known = {"--from", "--to", "--stores", "--csv", "--xlsx"};
  if (settings.decimals_option) known.emplace_back("--decimals");
  known.insert(known.end(), own_options.begin(), own_options.end());
  const auto options = parse_command(args, known, err, help);
  if (!options) return kExitUsage;
  // The series has its own output form, so it cannot be combined with the other switches. --csv
  // and --xlsx may be given together, and both files are then written.
  if (series && (json || options->has("--csv") || options->has("--xlsx"))) {
    err << "--series 不能与 --json、--csv、--xlsx 同用。\n" << usage_text(help) << "\n";
    return kExitUsage;
  }
  if (json && (options->has("--csv") || options->has("--xlsx"))) {
    err << (options->has("--csv") ? "--csv" : "--xlsx") << " 与 --json 只能选一个。\n" << usage_text(help) << "\n";
    return kExitUsage;
  }
  const auto range = read_report_range(*options, err);
  const auto stores = range ? read_store_option(*options, err) : std::nullopt;
  // The checks are chained: each value is read only if the one before was valid, so a single
  // message is printed.
  const auto places = stores ? (options->has("--decimals") ? read_decimal_places(*options, err)
                                                           : std::optional<int>(settings.default_decimal_places))
                             : std::nullopt;
  if (!range || !stores || !places) return kExitUsage;

  // Named store ids need neither login nor network; "all" and the own store do.
  const bool logged_in = !stores->given || stores->all;
  if (logged_in && !session.login_with_saved_credentials()) return kExitFailure;
  try {
    auto database = open_session_database(session);
    std::vector<api::StoreRecord> store_list;
    std::vector<std::string> store_ids = stores->ids;
    if (stores->all) {
      store_list = stores_to_download(session.client(), *stores);
      // For "all" the ids are derived from the fetched records, so the callback gets ids and
      // records that match one to one.
      for (const auto& record : store_list) store_ids.push_back(store::store_record_text(record, "id"));
    } else {
      // Whole months save each store's summary under the name its downloads recorded.
      const store::MarkerTable markers(*database, settings.marker_table);
      // Named stores are not looked up online, so their names come from the local markers. Without
      // --stores there are no ids and both lists stay empty; the callback then decides on the own
      // store.
      for (const auto& id : store_ids) {
        store_list.push_back(Json{{"id", id}, {"storeName", markers.latest_store_name(id)}});
      }
    }
    const QueryOutput output = run(
        QueryJob{session.client(), *database, *options, *range, store_ids, store_list, *places, series, logged_in});
    if (series) {
      const auto days_of = [](const reports::DailySeries& daily) {
        Json days = Json::object();
        for (std::size_t d = 0; d < daily.days.size(); ++d) days[daily.days[d]] = daily.combined[d];
        return days;
      };
      // The callback must have filled the series when job.series was set, since it is dereferenced
      // without a check. Each day is paired with the combined figure at the same index.
      Json printed = days_of(*output.series);
      // A comparison changes the shape of the output: one object of days becomes two, under
      // "current" and "comparison".
      if (output.comparison_series) {
        printed = Json{{"current", std::move(printed)}, {"comparison", days_of(*output.comparison_series)}};
      }
      session.io().out << printed.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
      return kExitOk;
    }
    const reports::ReportResult& result = *output.result;
    // Writing a file replaces the output on the terminal, where only the success message appears.
    const bool files = options->has("--csv") || options->has("--xlsx");
    if (options->has("--csv")) {
      reports::write_result_csv(options->value("--csv"), result);
      session.io().out << "导出成功：" << options->value("--csv") << "\n";
    }
    if (options->has("--xlsx")) {
      reports::write_result_xlsx(options->value("--xlsx"), result, output.sheet_name);
      session.io().out << "导出成功：" << options->value("--xlsx") << "\n";
    }
    if (!files) {
      if (json) {
        session.io().out << reports::result_json(result).dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
      } else {
        print_result_table(session.io().out, result);
      }
    }
    return kExitOk;
  } catch (const store::CsvWriteError& error) {
    err << "导出失败：" << error.what() << "\n";
  } catch (const store::XlsxWriteError& error) {
    err << "导出失败：" << error.what() << "\n";
  } catch (const std::invalid_argument& error) {
    // A query the report refuses before reading (e.g. a choice it cannot reconcile).
    err << error.what() << "\n";
    // Returned from inside the handler because this is a mistake in the command. The other
    // handlers run on to the failure code at the end.
    return kExitUsage;
  } catch (const std::exception& error) {
    err << "处理失败：" << error.what() << "\n";
  }
  return kExitFailure;
}

}  // namespace tabrix::cli
