#pragma once
// The category sales screen ("销售分类统计"): a range of whole months, the category table
// with its total row, a category name filter, re-download and CSV export. All figures come
// from SalesDataService on a background worker; this screen checks input and renders.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QDate>
#include <QString>

#include "app/gui/base_menu_frame.h"
#include "app/gui/report_export.h"
#include "app/gui/store_selection_mixin.h"
#include "store/download_progress.h"
#include "store/report_row.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QGridLayout;

namespace tabrix::reports::category {
class SalesDataService;
}

namespace tabrix::gui {
class DownloadProgressPanel;
class ReportChartPanel;
class ReportTableView;
class UiPoster;
class StatusLine;
}  // namespace tabrix::gui

namespace tabrix::reports::category {

class SalesStatisticsFrame : public gui::BaseMenuFrame, public gui::StoreSelectionMixin {
  Q_OBJECT
 public:
  SalesStatisticsFrame(QWidget* parent, SalesDataService& service, api::ApiClient& api_client,
                       gui::MainApplication* main_app = nullptr);

  QString menu_name() const override { return QStringLiteral("销售分类统计"); }

  // A checked range: the first day of the start month to the last day of the end month
  // (today in the current month).
  struct MonthRange {
    QDate start, end;
  };

  void _on_download_clicked();
  void _on_redownload_clicked();
  void _on_export_clicked();
  // "导出CSV" or "导出Excel": the rows as displayed, total row last.
  void export_rows(gui::ExportFormat format);
  void _on_decimal_places_updated() override;
  void _render_rows(std::vector<store::ReportRow> rows, const QDate& start, const QDate& end);
  bool _check_data_downloaded(const QDate& start, const QDate& end, const std::vector<std::string>& store_ids);

  // Test seam: the local date the screen takes as today.
  void set_today(std::function<QDate()> today) { today_ = std::move(today); }

  const std::vector<store::ReportRow>& current_rows() const { return current_rows_; }
  QComboBox* start_year_box() const { return start_year_; }
  QComboBox* start_month_box() const { return start_month_; }
  QComboBox* end_year_box() const { return end_year_; }
  QComboBox* end_month_box() const { return end_month_; }
  QLineEdit* category_entry() const { return category_entry_; }
  QPushButton* download_button() const { return download_button_; }
  QPushButton* redownload_button() const { return redownload_button_; }
  QPushButton* export_button() const;
  QPushButton* excel_button() const;
  gui::StatusLine* status_line() const { return status_line_; }
  gui::DownloadProgressPanel* progress_panel() const { return progress_; }
  gui::ReportTableView* table() const { return table_; }
  gui::ReportChartPanel* chart_panel() const { return chart_; }

 protected:
  void _build_widgets() override;

 private:
  enum class Mode { Download, Redownload };
  struct LastQuery {
    QDate start, end;
    std::vector<std::string> store_ids;  // empty: the context's own store
    std::string filter;                  // the category name the rows were narrowed to
  };

  std::pair<QComboBox*, QComboBox*> _create_month_picker(QGridLayout* grid, int row, int column);
  std::optional<MonthRange> read_range();
  void start_worker(Mode mode, const MonthRange& range);
  // The entry's text as workers read it: shared, so a worker outliving the screen stays safe.
  struct FilterText {
    mutable std::mutex mutex;
    QString text;
    std::string trimmed() const;
  };
  // Runs on the worker thread: touches the service and the poster only; `self` is used only
  // inside posted functions, which run while the screen lives.
  static void _process(SalesStatisticsFrame* self, SalesDataService& service, const FilterText& filter, Mode mode, const MonthRange& range,
                const gui::SelectedStores& stores, int places, const store::ProgressCallback& progress,
                const gui::UiPoster& post);
  void set_busy(bool busy);
  // The chart follows the rows just rendered and the last query.
  void update_chart();
  void set_status(const QString& text);

  SalesDataService& service_;
  std::function<QDate()> today_ = [] { return QDate::currentDate(); };
  std::vector<store::ReportRow> current_rows_;
  QString current_start_month_, current_end_month_;
  std::optional<LastQuery> last_query_;

  std::shared_ptr<FilterText> filter_ = std::make_shared<FilterText>();

  QComboBox* start_year_ = nullptr;
  QComboBox* start_month_ = nullptr;
  QComboBox* end_year_ = nullptr;
  QComboBox* end_month_ = nullptr;
  QLineEdit* category_entry_ = nullptr;
  QPushButton* download_button_ = nullptr;
  QPushButton* redownload_button_ = nullptr;
  gui::ExportButtons* export_buttons_ = nullptr;
  gui::StatusLine* status_line_ = nullptr;
  gui::DownloadProgressPanel* progress_ = nullptr;
  gui::ReportTableView* table_ = nullptr;
  gui::ReportChartPanel* chart_ = nullptr;
};

}  // namespace tabrix::reports::category
