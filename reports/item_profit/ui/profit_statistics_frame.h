#pragma once
// "商品毛利统计": item gross profit over any range of days, filtered by item code or vendor,
// paged in memory, exported as CSV or Excel. All figures come from ProfitDataService.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDate>

#include "app/gui/base_menu_frame.h"
#include "app/gui/report_export.h"
#include "app/gui/store_selection_mixin.h"
#include "store/report_row.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tabrix::gui {
class DownloadProgressPanel;
class PagingBar;
class ReportTableView;
class StatusLine;
}  // namespace tabrix::gui

namespace tabrix::reports::item_profit {

class ProfitDataService;

class ProfitStatisticsFrame : public gui::BaseMenuFrame, public gui::StoreSelectionMixin {
  Q_OBJECT
 public:
  static constexpr int kDefaultPageSize = 50;

  ProfitStatisticsFrame(QWidget* parent, ProfitDataService& service, api::ApiClient& api_client,
                        gui::MainApplication* main_app = nullptr);

  QString menu_name() const override { return QStringLiteral("商品毛利统计"); }

  // Test seam: the local date taken as today.
  void set_today(std::function<QDate()> today) { today_ = std::move(today); }

  // The actions behind the buttons.
  void download();
  void redownload();
  void export_csv() { export_rows(gui::ExportFormat::Csv); }
  void export_rows(gui::ExportFormat format);
  // The vendor choice: the last range again with the chosen filters.
  void refresh_filters();

  const std::vector<store::ReportRow>& current_rows() const { return current_rows_; }
  int current_page() const;
  int total_pages() const;

  QLineEdit* start_entry() const { return start_entry_; }
  QLineEdit* end_entry() const { return end_entry_; }
  QLineEdit* item_code_entry() const { return item_code_entry_; }
  QComboBox* vendor_box() const { return vendor_box_; }
  QPushButton* download_button() const { return download_button_; }
  QPushButton* redownload_button() const { return redownload_button_; }
  QPushButton* export_button() const;
  QPushButton* excel_button() const;
  gui::StatusLine* status_line() const { return status_; }
  gui::DownloadProgressPanel* progress_panel() const { return progress_; }
  gui::ReportTableView* table() const { return table_; }
  gui::PagingBar* paging_bar() const { return paging_; }

  // Sorts for display and renders the current page (kept, clamped into the new page count).
  void _render_rows(std::vector<store::ReportRow> rows, const std::string& start, const std::string& end);
  // Re-reads the last range with the new places (filters only while it is complete).
  void _on_decimal_places_updated() override;

 protected:
  void _build_widgets() override;

 private:
  struct Range {
    std::string start, end;  // YYYY-MM-DD
  };
  struct Filters {
    std::optional<std::string> item_code, vendor;
  };

  std::optional<Range> checked_range();
  Filters read_filters() const;
  void start_job(const Range& range, bool force);
  void set_filters_enabled(bool enabled);
  void refresh_vendor_choices();
  void render_page();
  QDate today() const { return today_ ? today_() : QDate::currentDate(); }

  ProfitDataService& service_;
  std::function<QDate()> today_;
  bool job_running_ = false;

  std::vector<store::ReportRow> current_rows_;
  std::optional<Range> last_query_;
  std::optional<std::vector<std::string>> last_store_ids_;

  QLineEdit* start_entry_ = nullptr;
  QLineEdit* end_entry_ = nullptr;
  QLineEdit* item_code_entry_ = nullptr;
  QComboBox* vendor_box_ = nullptr;
  QPushButton* download_button_ = nullptr;
  QPushButton* redownload_button_ = nullptr;
  gui::ExportButtons* export_buttons_ = nullptr;
  gui::StatusLine* status_ = nullptr;
  gui::DownloadProgressPanel* progress_ = nullptr;
  gui::ReportTableView* table_ = nullptr;
  gui::PagingBar* paging_ = nullptr;
};

}  // namespace tabrix::reports::item_profit
