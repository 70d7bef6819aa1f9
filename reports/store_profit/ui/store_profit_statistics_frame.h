#pragma once
// "店铺毛利统计": one line per store over a date range with the range's totals, paged by the
// local read, downloaded day by day, the shown page exported as CSV. All figures come from
// StoreProfitDataService.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDate>

#include "app/gui/base_menu_frame.h"
#include "app/gui/store_selection_mixin.h"
#include "reports/store_profit/store_profit_data_service.h"

class QLineEdit;
class QPushButton;

namespace tabrix::gui {
class PagingBar;
class ReportTableView;
class StatusLine;
}  // namespace tabrix::gui

namespace tabrix::reports::store_profit {

class StoreProfitStatisticsFrame : public gui::BaseMenuFrame, public gui::StoreSelectionMixin {
  Q_OBJECT
 public:
  static constexpr int kDefaultPageSize = 20;

  StoreProfitStatisticsFrame(QWidget* parent, StoreProfitDataService& service, api::ApiClient& api_client,
                             gui::MainApplication* main_app = nullptr);

  QString menu_name() const override { return QStringLiteral("店铺毛利统计"); }

  // Test seam: the local date taken as today.
  void set_today(std::function<QDate()> today) { today_ = std::move(today); }

  // The actions behind the buttons.
  void query();
  void download();
  void redownload();
  void export_csv();

  // The page map of the last successful query.
  const std::optional<StoreProfitPage>& current_data() const { return current_data_; }

  QLineEdit* start_entry() const { return start_entry_; }
  QLineEdit* end_entry() const { return end_entry_; }
  QPushButton* download_button() const { return download_button_; }
  QPushButton* redownload_button() const { return redownload_button_; }
  QPushButton* query_button() const { return query_button_; }
  QPushButton* export_button() const { return export_button_; }
  gui::StatusLine* status_line() const { return status_; }
  gui::ReportTableView* table() const { return table_; }
  gui::PagingBar* paging_bar() const { return paging_; }

  // Fills the table with one page map (UI thread).
  void _render_rows(const StoreProfitPage& page);

 protected:
  void _build_widgets() override;

 private:
  struct Range {
    std::string start, end;  // YYYY-MM-DD
  };

  std::optional<Range> checked_range();
  std::vector<std::string> chosen_store_ids() const;
  // Runs the local read of one page on a worker; only the latest request is rendered.
  void run_query(const Range& range, int page);
  void start_download(const Range& range, bool force);
  QDate today() const { return today_ ? today_() : QDate::currentDate(); }

  StoreProfitDataService& service_;
  std::function<QDate()> today_;
  bool download_running_ = false;
  int query_sequence_ = 0;

  std::optional<StoreProfitPage> current_data_;
  std::optional<Range> last_query_;
  std::vector<std::string> last_store_ids_;

  QLineEdit* start_entry_ = nullptr;
  QLineEdit* end_entry_ = nullptr;
  QPushButton* download_button_ = nullptr;
  QPushButton* redownload_button_ = nullptr;
  QPushButton* query_button_ = nullptr;
  QPushButton* export_button_ = nullptr;
  gui::StatusLine* status_ = nullptr;
  gui::ReportTableView* table_ = nullptr;
  gui::PagingBar* paging_ = nullptr;
};

}  // namespace tabrix::reports::store_profit
