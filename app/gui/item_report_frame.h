#pragma once
// The item report screen ("商品销售统计", "商品毛利统计"): a range, the item code and vendor
// filters (usable once every store-day of the range is downloaded), "下载缺失并刷新" and
// "重新下载" with the download progress, the rows held in memory in display order and shown
// page by page with the total row on every page, and the export of all rows or the shown page.
//
// The flows, the query bar after the range, the table, paging and export are here once. A
// report supplies its range controls, its texts and columns (ItemScreenSpec) and its service
// (ItemReportSource, usually item_report_source(service)).
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDate>

#include "app/gui/base_menu_frame.h"
#include "app/gui/report_export.h"
#include "app/gui/store_selection_mixin.h"
#include "common/json.h"
#include "store/download_progress.h"
#include "store/report_row.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tabrix::gui {

class DownloadProgressPanel;
class PagingBar;
class QueryBar;
class ReportTableView;
class StatusLine;

struct ItemRange {
  std::string start, end;  // YYYY-MM-DD
};

struct ItemFilters {
  std::optional<std::string> item_code, vendor;
};

// What the screen runs against the report's service.
struct ItemReportSource {
  using Download = std::function<void(const std::string& start, const std::string& end,
                                      const store::ProgressCallback& progress, const std::vector<Json>& store_list)>;
  Download ensure_daily_data, force_redownload_data;
  std::function<bool(const std::string& start, const std::string& end, const std::vector<std::string>& store_ids)>
      is_range_downloaded;
  // The report rows of the range (any order, with the total row); empty store ids: the own store.
  std::function<std::vector<store::ReportRow>(const std::string& start, const std::string& end,
                                              const std::vector<std::string>& store_ids, std::optional<int> places,
                                              const std::vector<Json>& store_list, const ItemFilters& filters)>
      rows;
  std::function<std::vector<std::string>()> vendor_names;
  std::function<void(const std::vector<store::ReportRow>& rows, const std::filesystem::path& path)> export_csv;
};

template <typename Service>
ItemReportSource item_report_source(Service& service) {
  ItemReportSource source;
  source.ensure_daily_data = [&service](const std::string& start, const std::string& end,
                                        const store::ProgressCallback& progress, const std::vector<Json>& stores) {
    service.ensure_daily_data(start, end, progress, stores);
  };
  source.force_redownload_data = [&service](const std::string& start, const std::string& end,
                                            const store::ProgressCallback& progress, const std::vector<Json>& stores) {
    service.force_redownload_data(start, end, progress, stores);
  };
  source.is_range_downloaded = [&service](const std::string& start, const std::string& end,
                                          const std::vector<std::string>& store_ids) {
    return service.is_range_downloaded(start, end, store_ids);
  };
  source.rows = [&service](const std::string& start, const std::string& end, const std::vector<std::string>& store_ids,
                           std::optional<int> places, const std::vector<Json>& stores, const ItemFilters& filters) {
    return service.get_aggregated_data(start, end, store_ids, places, stores, filters.item_code, filters.vendor);
  };
  source.vendor_names = [&service] { return service.vendors().get_all_vendors(); };
  source.export_csv = [&service](const std::vector<store::ReportRow>& rows, const std::filesystem::path& path) {
    service.export_to_csv(rows, path);
  };
  return source;
}

// Where the item screens differ: their texts, columns and small choices of flow.
struct ItemScreenSpec {
  QString menu_name;
  std::vector<std::string> headings;             // table and export order, "序号" first
  std::vector<std::pair<QString, int>> columns;  // widths of the wider columns (others 90)
  QString starting;                              // the status as a download starts
  std::string done_tag;                          // log tag of a finished download
  std::string failed_tag;                        // log tag of a failed download, e.g. "[下载失败] "
  QString failed;                                // its status and box prefix, e.g. "下载失败："
  QString nothing_to_export;                     // the hint of an export before any rows
  QString redownload_question;                   // %1, %2: the range as range_label shows it
  bool detailed_log = false;                     // the trigger, stop, first-row and page lines too
  bool new_rows_show_page_one = false;           // else the page is kept, clamped into the new count
  bool item_code_applies_on_leave = false;       // leaving the item code entry refreshes the rows
};

class ItemReportFrame : public BaseMenuFrame, public StoreSelectionMixin {
  Q_OBJECT
 public:
  static constexpr int kDefaultPageSize = 50;

  ItemReportFrame(QWidget* parent, api::ApiClient& api_client, MainApplication* main_app, ItemScreenSpec spec,
                  ItemReportSource source);

  QString menu_name() const override { return spec_.menu_name; }

  // Test seam: the local date taken as today.
  void set_today(std::function<QDate()> today) { today_ = std::move(today); }

  // The actions behind the buttons.
  void download();
  void redownload();
  void export_csv() { export_rows(ExportFormat::Csv); }
  // "导出CSV" or "导出Excel": all rows or the current page, as the export question answers.
  void export_rows(ExportFormat format);
  // The last range again with the current filters.
  void refresh_filters();

  // State of the last successful run (display order, total row last).
  const std::vector<store::ReportRow>& current_rows() const { return current_rows_; }
  int current_page() const;
  int total_pages() const;

  QLineEdit* item_code_entry() const { return item_code_entry_; }
  QComboBox* vendor_box() const { return vendor_box_; }
  QPushButton* download_button() const { return download_button_; }
  QPushButton* redownload_button() const { return redownload_button_; }
  QPushButton* export_button() const;
  QPushButton* excel_button() const;
  StatusLine* status_line() const { return status_; }
  DownloadProgressPanel* progress_panel() const { return progress_; }
  ReportTableView* table() const { return table_; }
  PagingBar* paging_bar() const { return paging_; }

  // Sorts for display, remembers the shown range and renders page 1 or the current page.
  void _render_rows(std::vector<store::ReportRow> rows, const std::string& start, const std::string& end,
                    bool first_page);
  // Re-reads the last range with the new places (filters only while it is complete).
  void _on_decimal_places_updated() override;

 protected:
  void _build_widgets() override;

  // ---- hooks ----
  // The range controls on the first line from `column` on; the next free column.
  virtual int add_range_controls(QueryBar* bar, int column) = 0;
  // The checked range of the controls (the box that says why shown when it fails).
  virtual std::optional<ItemRange> checked_range() = 0;
  // A YYYY-MM-DD date as the status line and the re-download question show it.
  virtual QString range_label(const std::string& date) const = 0;
  // The range part of an export's proposed file name; by default the shown range.
  virtual QString export_range_text() const;
  // Where the table, its separator and the paging bar go (by default straight into the
  // screen), and the screen's step once they are there.
  virtual QVBoxLayout* table_layout() { return body(); }
  virtual void table_placed() {}
  // After the rows were sorted and the page shown.
  virtual void rows_rendered() {}

  // ---- for screens ----
  QDate today() const { return today_ ? today_() : QDate::currentDate(); }
  const std::optional<ItemRange>& last_query() const { return last_query_; }
  std::vector<std::string> last_store_ids() const { return last_store_ids_.value_or(std::vector<std::string>{}); }
  const ItemFilters& last_filters() const { return last_filters_; }
  const ItemRange& shown_range() const { return shown_range_; }

 private:
  ItemFilters read_filters() const;
  void start_job(const ItemRange& range, bool force);
  void requery(bool first_page, bool only_while_complete);
  void set_filters_enabled(bool enabled);
  void refresh_vendor_choices();
  void render_page();

  ItemScreenSpec spec_;
  ItemReportSource source_;
  std::function<QDate()> today_;
  bool job_running_ = false;

  std::vector<store::ReportRow> current_rows_;
  ItemRange shown_range_;
  std::optional<ItemRange> last_query_;
  std::optional<std::vector<std::string>> last_store_ids_;
  ItemFilters last_filters_;

  QLineEdit* item_code_entry_ = nullptr;
  QComboBox* vendor_box_ = nullptr;
  QPushButton* download_button_ = nullptr;
  QPushButton* redownload_button_ = nullptr;
  ExportButtons* export_buttons_ = nullptr;
  StatusLine* status_ = nullptr;
  DownloadProgressPanel* progress_ = nullptr;
  ReportTableView* table_ = nullptr;
  PagingBar* paging_ = nullptr;
};

}  // namespace tabrix::gui
