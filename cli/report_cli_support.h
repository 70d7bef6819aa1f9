#pragma once
// What every report's `download` and `report` commands share: the date range and store
// options, the report database of the data folder, progress lines and the three outputs.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "api/api_client.h"
#include "cli/cli_session.h"
#include "cli/command_help.h"
#include "reports/shared/daily_series.h"
#include "reports/shared/report_descriptor.h"
#include "store/database_manager.h"
#include "store/download_cycle.h"
#include "store/report_row.h"
#include "store/xlsx_writer.h"

namespace tabrix::cli {

// Removes every occurrence of a value-less flag (e.g. "--force") from args; true when present.
bool take_flag(std::vector<std::string>& args, const std::string& flag);

struct ReportRange {
  std::string from, to;  // YYYY-MM-DD, from <= to
};
// The options of a command (`known` only, no positional arguments); nothing (the reason and
// the command's usage printed) otherwise.
std::optional<ParsedOptions> parse_command(const std::vector<std::string>& args, const std::vector<std::string>& known,
                                           std::ostream& err, const CommandHelp& help);

// --from and --to; nothing (the reason printed) when missing or not real dates.
std::optional<ReportRange> read_report_range(const ParsedOptions& options, std::ostream& err);

// --stores: absent (the logged-in store), "all", or a comma-separated list of ids.
struct StoreOption {
  bool given = false;
  bool all = false;
  std::vector<std::string> ids;
};
std::optional<StoreOption> read_store_option(const ParsedOptions& options, std::ostream& err);

// --decimals N (0 to 6), 3 when absent.
std::optional<int> read_decimal_places(const ParsedOptions& options, std::ostream& err);

// A text filter (--vendor NAME, --item-code CODE, ...) trimmed; nullopt when absent or blank.
std::optional<std::string> filter_option(const ParsedOptions& options, const char* name);

// The store records a download walks: empty for the logged-in store, else the head store's
// list (all of it, or the named ids in the given order). Throws api::ApiError; an id the list
// does not know is an ApiError too.
std::vector<api::StoreRecord> stores_to_download(api::ApiClient& client, const StoreOption& option);

// The report database of the session's data folder, with every report's tables.
std::unique_ptr<store::DatabaseManager> open_session_database(CliSession& session);

// A progress callback: on a terminal one bar line rewritten in place (done/total store-days,
// rate, time left, the store-day in hand), plain status lines otherwise. Its stop check is
// true once Ctrl-C was pressed while an InterruptGuard is alive.
store::ProgressCallback progress_printer(CliSession& session);
// Whether progress is drawn as a bar line on a terminal.
bool progress_on_terminal(CliSession& session);
// Ends a rewritten progress line, if one was started.
void finish_progress(CliSession& session);
// The bar line for counts after elapsed time (no line end), e.g.
// "[#####···············]  25/100 店日  12.5 店日/秒  剩余 00:06  2024-05-03 甲店".
std::string progress_bar_line(const store::DownloadProgress& counts, std::chrono::milliseconds elapsed);

// While alive, the first Ctrl-C (SIGINT) only asks the running download to stop before its next
// store-day; a second one ends the process at once. The previous handler comes back afterwards.
class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
  static bool interrupted();
};

enum class RowsFormat { Table, Json, Csv };
// Prints the rows: an aligned text table, or a JSON array of objects keyed by the headings in
// order. (CSV files are written by the report's own export.)
void print_rows(std::ostream& out, const std::vector<std::string>& headings, const std::vector<store::ReportRow>& rows,
                RowsFormat format);

// A download command's --from, --to and --stores (and its own options), read and checked, then
// the login with the saved credentials. `exit_code` says why it cannot start (kExitUsage with
// the reason and the usage printed, kExitFailure when the login failed); kExitOk otherwise.
struct DownloadStart {
  int exit_code = kExitOk;
  ParsedOptions options;
  ReportRange range;
  StoreOption stores;
};
DownloadStart start_download_command(CliSession& session, const std::vector<std::string>& args,
                                     const std::vector<std::string>& own_options, const CommandHelp& help);

// What a report's `download` does once its options are read and the session is logged in.
struct DownloadJob {
  api::ApiClient& client;
  store::DatabaseManager& database;
  const ReportRange& range;
  const std::vector<api::StoreRecord>& store_list;  // empty: the logged-in store
  bool force;                                       // --force: the re-download
  // Pass it on as the service's progress callback: texts, the bar and the Ctrl-C stop.
  const store::ProgressCallback& progress;
  const ParsedOptions& options;  // the report's own options are read from here
};
// `download REPORT --from --to [--stores] [--force] [own options]`: options, login, the run, the
// outcome line and the report's messages. The usage line is printed with option errors. Ctrl-C stops
// between store-days, keeps what finished, prints what was left and returns kExitInterrupted.
int run_report_download(CliSession& session, const std::vector<std::string>& args, const CommandHelp& help,
                        const std::function<void(const DownloadJob&)>& run,
                        const std::vector<std::string>& own_options = {});

// What a report's `report` computes once its options are read.
struct QueryJob {
  api::ApiClient& client;
  store::DatabaseManager& database;
  const ParsedOptions& options;  // the report's own options are read from here
  const ReportRange& range;
  const std::vector<std::string>& store_ids;        // empty: the logged-in store
  const std::vector<api::StoreRecord>& store_list;  // the stores named or listed, for monthly saves
  int decimal_places;
  bool series;     // --series: fill QueryOutput::series, the rows are not needed
  bool logged_in;  // the client holds a login (not when only store ids were named)
};
struct QueryOutput {
  std::optional<reports::ReportResult> result = {};  // the rows the screen's export writes
  std::optional<reports::DailySeries> series = {};   // --series: the report's per-day figure
  // --series --compare: the comparison period's days, paired day by day with the current ones.
  std::optional<reports::DailySeries> comparison_series = {};
  std::string sheet_name;  // --xlsx: the sheet's name
};
struct ReportQuerySettings {
  std::string marker_table;  // the store-days the report reads (named stores' names)
  int default_decimal_places = 3;
  bool decimals_option = true;  // --decimals is offered
  bool series = true;           // --series is offered
};
// `report REPORT --from --to [--stores] [--decimals] [own options] [--csv FILE] [--xlsx FILE] | --json | --series`.
// --csv and --xlsx write the result's files (reports/shared/result_export.h), --json its rows,
// --series {"YYYY-MM-DD": figure, ...}: each day's report total over the chosen stores.
// Named store ids need neither login nor network; their names come from the marker table.
int run_report_query(CliSession& session, const std::vector<std::string>& args,
                     const std::vector<std::string>& own_options, const CommandHelp& help,
                     const ReportQuerySettings& settings, const std::function<QueryOutput(const QueryJob&)>& run);

// Terminal columns a UTF-8 text takes (wide East Asian characters count two).
std::size_t display_width(std::string_view text);

}  // namespace tabrix::cli
