#pragma once
// The base of date-range report screens whose pages come from the database: a start and an
// end date, "下载缺失并刷新" / "重新下载" / "查询", a filter line, the download progress with
// "停止下载", the table with the total row on every page, the paging bar, "导出CSV" and
// "导出Excel".
//
// The base owns the flow: input checks, the store context, the workers (download, then a
// query of page 1 on the UI thread), the filter refresh once the range is complete, paging,
// re-rendering on a change of decimal places and the export dialogs. A report screen supplies
// its controls and what runs against its service through the hooks below.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDate>

#include "app/gui/base_menu_frame.h"
#include "app/gui/store_selection_mixin.h"
#include "app/gui/report_export.h"
#include "common/json.h"
#include "store/download_progress.h"
#include "store/report_row.h"

class QGridLayout;
class QLineEdit;
class QPushButton;

namespace tabrix::gui {

class DownloadProgressPanel;
class PagingBar;
class ReportTableView;
class StatusLine;
class UiPoster;

// What one worker acts on: the dates, the store context, and for queries the page.
struct QueryScope {
  std::string start, end;             // YYYY-MM-DD
  std::vector<Json> stores;           // the store list for downloads (own store as a one-store list)
  std::vector<std::string> store_ids; // for queries; empty only without any store
  int page = 1;
  int page_size = 20;
  std::string kind;                   // the screen's own choice of data (the item flow's order type)
};

class PagedReportFrame : public BaseMenuFrame, public StoreSelectionMixin {
  Q_OBJECT
 public:
  static constexpr int kDefaultPageSize = 20;

  PagedReportFrame(QWidget* parent, api::ApiClient& api_client, MainApplication* main_app);

  // Test seam: the local date taken as today.
  void set_today(std::function<QDate()> today) { today_ = std::move(today); }

  // The actions behind the buttons.
  void download();
  void redownload();
  void query();
  void export_csv() { export_rows(ExportFormat::Csv); }
  void export_excel() { export_rows(ExportFormat::Excel); }

  const Json& current_data() const { return current_data_; }
  bool has_query() const { return last_query_.has_value(); }

  QLineEdit* start_entry() const { return start_entry_; }
  QLineEdit* end_entry() const { return end_entry_; }
  QPushButton* download_button() const { return download_button_; }
  QPushButton* redownload_button() const { return redownload_button_; }
  QPushButton* query_button() const { return query_button_; }
  QPushButton* export_button() const;
  QPushButton* excel_button() const;
  StatusLine* status_line() const { return status_; }
  DownloadProgressPanel* progress_panel() const { return progress_; }
  ReportTableView* table() const { return table_; }
  PagingBar* paging_bar() const { return paging_; }

  void _on_decimal_places_updated() override;

 protected:
  void _build_widgets() override;

  // ---- hooks ----
  virtual QString initial_status() const = 0;
  virtual std::vector<std::string> headings() const = 0;
  virtual std::vector<std::pair<QString, int>> column_widths() const = 0;
  // Controls after the date entries on the first line (labels, choices), from `column` on.
  virtual int add_query_controls(QGridLayout* grid, int column) = 0;
  // The second line.
  virtual void add_filter_controls(QGridLayout* grid) = 0;
  virtual QString redownload_question() const = 0;
  // UI thread: the screen's own choice of data for the next download or query.
  virtual std::string scope_kind() const { return {}; }
  // Worker: the download of the range (force: the re-download).
  virtual void download_range(const QueryScope& scope, const store::ProgressCallback& progress, bool force) = 0;
  // UI thread, before a query's worker: a function the worker runs for the page map, holding
  // the filters of this moment.
  virtual std::function<Json(const QueryScope&)> page_query() = 0;
  // Worker: every day of the range is downloaded for every store of the scope.
  virtual bool range_complete(const QueryScope& scope) = 0;
  // Worker, only when complete: the filter choices.
  virtual std::vector<std::string> filter_choices(const QueryScope& scope) = 0;
  // UI thread: enable the filters with the choices, or disable them (failure: the log text).
  virtual void apply_filter_state(bool complete, const std::vector<std::string>& choices) = 0;
  virtual void log_filter_failure(const std::string& text) = 0;
  // The rows of a page map with "序号" from first_number, and its total row.
  virtual std::vector<store::ReportRow> page_rows(const Json& page_map, long long first_number) = 0;
  virtual bool is_total_row(const store::ReportRow& row) const = 0;
  virtual QString rendered_status(const Json& page_map) const = 0;
  // Export: the proposed CSV name, the rows of the last query with the current filters, and
  // the report's own CSV writer.
  virtual QString export_file_name() const = 0;
  virtual std::vector<store::ReportRow> export_rows() = 0;
  virtual void write_export(const std::vector<store::ReportRow>& rows, const std::string& path) = 0;

  // ---- for screens ----
  // Repeats the last query for page 1 with the given status (a filter changed).
  void requery_first_page(const QString& status);
  // The store context: the selection, else the own store as a one-store list.
  QueryScope store_scope() const;
  std::optional<QueryScope> last_query() const { return last_query_; }
  QDate today() const { return today_ ? today_() : QDate::currentDate(); }
  // The checked range of the entries (boxes shown when it fails).
  std::optional<std::pair<std::string, std::string>> checked_range();
  void show_failure(const QString& text);

 private:
  void run_download(const std::string& start, const std::string& end, bool force);
  void run_query(const std::string& start, const std::string& end, int page);
  void render(const Json& page_map);
  void export_rows(ExportFormat format);

  std::function<QDate()> today_;
  bool download_running_ = false;
  std::optional<QueryScope> last_query_;
  Json current_data_;

  QLineEdit* start_entry_ = nullptr;
  QLineEdit* end_entry_ = nullptr;
  QPushButton* download_button_ = nullptr;
  QPushButton* redownload_button_ = nullptr;
  QPushButton* query_button_ = nullptr;
  ExportButtons* export_buttons_ = nullptr;
  StatusLine* status_ = nullptr;
  DownloadProgressPanel* progress_ = nullptr;
  ReportTableView* table_ = nullptr;
  PagingBar* paging_ = nullptr;
};

}  // namespace tabrix::gui
