#pragma once
// A report as every surface sees it: registered once (reports/catalog/report_registry.h), read
// by the menu, the command line, the bridge, the bulk download and the exports alike.
//
//   const ReportDescriptor& report = *find_report("category");
//   ReportQuery query{.from = "2024-05-01", .to = "2024-05-31", .store_ids = {"S1"}, .decimal_places = 2};
//   ReportResult result = report.query(database, query);
//   for (const auto& row : result.rows) … row.get("销售金额") …
//
// A report's query reads only the database: it never logs in or reaches the service.
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "reports/shared/daily_series.h"
#include "store/database_manager.h"
#include "store/decimal.h"
#include "store/download_progress.h"
#include "store/report_row.h"

namespace tabrix::reports {

// One filter a report's query declares.
struct FilterSpec {
  std::string key;     // the query's key and the bridge tool's argument ("vendor_name")
  std::string option;  // the command line's option ("--vendor")
  std::string value;   // what the option takes, for its help ("供应商")
  std::string label;   // the screen's and the help's name for it ("供应商")
  std::string help;    // one line for --help and the tool's description
  // Fixed values, the first one the default; empty: free text. A value outside the list is
  // refused before anything runs.
  std::vector<std::string> choices = {};
  bool required = false;  // the query needs it named (no default stands for it)
};

// One query of a report.
struct ReportQuery {
  std::string from, to;  // YYYY-MM-DD, both included
  // The stores asked for; empty: the report's own default (the logged-in store, or for some
  // reports every store stored).
  std::vector<std::string> store_ids;
  // The stores' records where known (names, monthly summaries of whole months).
  std::vector<api::StoreRecord> store_list;
  std::string own_store_id;  // the logged-in store; empty when reading offline
  bool head_store = true;    // the logged-in account sees every store (offline: true)
  int decimal_places = 2;
  std::map<std::string, std::string> filters;  // declared keys; absent or blank: not filtered

  // The stores asked for, else the logged-in store.
  std::vector<std::string> stores_or_own() const;
  // The trimmed value of a filter; nothing when absent or blank.
  std::optional<std::string> filter(const std::string& key) const;
};

// What a column holds, for exports, charts and typed answers.
enum class ColumnKind {
  Text,    // names, dates, codes
  Figure,  // an amount, a quantity or a count (an exact decimal)
  Ratio,   // a percentage or an average: recomputed, never summed
};
struct ResultColumn {
  std::string heading;
  ColumnKind kind = ColumnKind::Text;
};

// One table of a report's result: rows in display order, numbered where the report numbers
// them, the total row last and flagged. Every figure is its display text, an exact decimal.
struct ResultTable {
  std::string key;    // its name in a JSON answer of several tables ("days")
  std::string title;  // its title where several tables stand one after another
  std::vector<ResultColumn> columns;
  std::vector<store::ReportRow> rows;
  bool has_total_row = false;
  std::string empty_text;  // shown instead of the headings when there are no rows (e.g. "无差异")

  std::vector<std::string> headings() const;
  // The rows without the total row.
  std::size_t data_row_count() const { return rows.size() - (has_total_row && !rows.empty() ? 1 : 0); }
  bool is_total(std::size_t row) const { return has_total_row && row + 1 == rows.size(); }
  const ResultColumn* column(const std::string& heading) const;
  // The exact value of a figure or ratio cell ("12.5%" → 12.5); nothing for an empty or
  // non-numeric text.
  static std::optional<store::Decimal> figure(std::string_view text);
};

// A report's finished result: its table, and for a result of several tables (the
// reconciliation's days and vendors) the tables after the first.
struct ReportResult : ResultTable {
  std::vector<ResultTable> more_tables;
};

// What a download is asked to do.
struct DownloadRequest {
  std::string from, to;
  std::vector<api::StoreRecord> store_list;  // empty: the logged-in store
  bool force = false;                        // clear the range's markers first
  store::ProgressCallback progress = {};
  std::stop_token stop = {};
  std::map<std::string, std::string> options = {};  // the download's own options by key
};

// One download of a report: its label in the bulk download and its markers.
struct DownloadSpec {
  std::string label;
  std::string about;  // for `download --help`
  std::string marker_table;
  std::vector<FilterSpec> options = {};  // e.g. the item flow's order type
  std::function<void(api::ApiClient& client, store::DatabaseManager& database, const DownloadRequest& request)> run;
};

enum class ChartKind { Share, TopN, DailyTrend };

struct ReportDescriptor {
  std::string id;     // the command line's name ("item-sales")
  std::string title;  // "商品销售统计"
  std::string summary;  // one line: what the report shows
  std::string about;    // what `report` prints, for its --help (may span lines)
  std::vector<DownloadSpec> downloads;  // none: the report reads another report's data
  std::string marker_table;  // the store-days the query reads
  // The marker table keys a third column by this filter's value (the item flow's order type).
  std::string marker_filter;
  // The table the rows come from (store_id, download_date, …).
  std::string data_table;
  // How the rows meet across two periods: by these headings, or, when empty, by every text
  // column but "序号". Documents and flows do not match rows.
  bool matches_rows = false;
  std::vector<std::string> row_keys;
  std::vector<FilterSpec> filters;
  // The decimal places a query takes when none are asked for; fixed: the report always
  // shows these places.
  int default_decimal_places = 3;
  bool fixed_decimal_places = false;

  std::function<ReportResult(store::DatabaseManager& database, const ReportQuery& query)> query;
  // Each day's figure of the report over the chosen stores (the trend chart, --series).
  std::string series_figure;  // the column the series follows
  std::function<DailySeries(store::DatabaseManager& database, const ReportQuery& query)> series;
  std::vector<ChartKind> charts;

  // The bridge tool that answers the report.
  std::string tool_name;
  std::string tool_description;
};

// The columns of the headings: those named in `texts` are texts, those in `ratios` ratios,
// every other one a figure.
std::vector<ResultColumn> result_columns(const std::vector<std::string>& headings, const std::vector<std::string>& texts,
                                         const std::vector<std::string>& ratios = {});

// A result of rows whose last row is the total row when `is_total` says so.
ReportResult finished_result(std::vector<ResultColumn> columns, std::vector<store::ReportRow> rows,
                             const std::function<bool(const store::ReportRow&)>& is_total);

// A client that never logs in, for the services a query builds: a read never sends a request.
api::ApiClient& offline_reader_client();

// The download of a report whose service downloads through the shared cycle
// (ensure_daily_data / force_redownload_data) and is built from the client and the database.
template <typename Service>
DownloadSpec cached_download(std::string label, std::string marker_table, std::string about = {}) {
  if (about.empty()) about = "下载「" + label + "」缺失的日期。";
  return {std::move(label), std::move(about), std::move(marker_table), {},
          [](api::ApiClient& client, store::DatabaseManager& database, const DownloadRequest& request) {
            Service service(client, database);
            if (request.force) {
              service.force_redownload_data(request.from, request.to, request.progress, request.store_list,
                                            request.stop);
            } else {
              service.ensure_daily_data(request.from, request.to, request.progress, request.store_list, request.stop);
            }
          }};
}

}  // namespace tabrix::reports
