#pragma once
// "商品销售统计": whole months of item sales, filtered by item code or vendor, paged in
// memory, exported as CSV. All figures come from ItemSalesDataService.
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

namespace tabrix::reports::item_sales {
class ItemSalesDataService;
}

namespace tabrix::gui {
class DownloadProgressPanel;
class ReportChartPanel;
class PagingBar;
class ReportTableView;
class StatusLine;
}  // namespace tabrix::gui

namespace tabrix::reports::item_sales {

class ItemSalesStatisticsFrame : public gui::BaseMenuFrame, public gui::StoreSelectionMixin {
  Q_OBJECT
 public:
  static constexpr int kDefaultPageSize = 50;

  ItemSalesStatisticsFrame(QWidget* parent, ItemSalesDataService& service, api::ApiClient& api_client,
                           gui::MainApplication* main_app = nullptr);

  QString menu_name() const override { return QStringLiteral("商品销售统计"); }

  // Test seam: the local date taken as today.
  void set_today(std::function<QDate()> today) { today_ = std::move(today); }

  // The actions behind the buttons.
  void download();
  void redownload();
  void export_csv() { export_rows(gui::ExportFormat::Csv); }
  // "导出CSV" or "导出Excel": all rows or the current page, as the export question answers.
  void export_rows(gui::ExportFormat format);
  void refresh_filters();

  // State of the last successful run (display order, total row last).
  const std::vector<store::ReportRow>& current_rows() const { return current_rows_; }
  int current_page() const;
  int total_pages() const;

  QComboBox* start_year_box() const { return start_year_; }
  QComboBox* start_month_box() const { return start_month_; }
  QComboBox* end_year_box() const { return end_year_; }
  QComboBox* end_month_box() const { return end_month_; }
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
  gui::ReportChartPanel* chart_panel() const { return chart_; }

  // Sorts for display, remembers the shown months and renders page 1 or the current page.
  void _render_rows(std::vector<store::ReportRow> rows, const std::string& start, const std::string& end,
                    bool first_page);
  // Re-queries the last range with the new places (filters only while it is complete).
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
  void start_job(const std::string& start, const std::string& end, bool force);
  void set_filters_enabled(bool enabled);
  void refresh_vendor_choices();
  void render_page();
  // The chart follows the rows just sorted and the last query with the filters it used.
  void update_chart();
  std::size_t data_row_count() const;
  QDate today() const { return today_ ? today_() : QDate::currentDate(); }

  ItemSalesDataService& service_;
  std::function<QDate()> today_;
  bool job_running_ = false;

  std::vector<store::ReportRow> current_rows_;
  QString current_start_month_, current_end_month_;
  std::optional<Range> last_query_;
  std::optional<std::vector<std::string>> last_store_ids_;
  Filters last_filters_;

  QComboBox* start_year_ = nullptr;
  QComboBox* start_month_ = nullptr;
  QComboBox* end_year_ = nullptr;
  QComboBox* end_month_ = nullptr;
  QLineEdit* item_code_entry_ = nullptr;
  QComboBox* vendor_box_ = nullptr;
  QPushButton* download_button_ = nullptr;
  QPushButton* redownload_button_ = nullptr;
  gui::ExportButtons* export_buttons_ = nullptr;
  gui::StatusLine* status_ = nullptr;
  gui::DownloadProgressPanel* progress_ = nullptr;
  gui::ReportTableView* table_ = nullptr;
  gui::PagingBar* paging_ = nullptr;
  gui::ReportChartPanel* chart_ = nullptr;
};

}  // namespace tabrix::reports::item_sales
