#pragma once
// "收银统计": the payment statistics of a date range in one of six groupings, with a total row,
// paging and CSV export. Before each query it makes sure the range's payment lines are
// downloaded, through the payment flow service; the figures come from
// PaymentStatisticsDataService.
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <QDate>

#include "app/gui/base_menu_frame.h"
#include "app/gui/store_selection_mixin.h"
#include "reports/payments/payment_statistics_data_service.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tabrix::gui {
class PagingBar;
class ReportTableView;
class StatusLine;
}  // namespace tabrix::gui

namespace tabrix::reports::payments {

class PaymentFlowDataService;

// The grouping choice: shown label and the mode passed to the service, in choice order.
const std::vector<std::pair<QString, std::string>>& statistics_grouping_labels();

class PaymentStatisticsFrame : public gui::BaseMenuFrame, public gui::StoreSelectionMixin {
  Q_OBJECT
 public:
  static constexpr int kDefaultPageSize = 20;

  // flow_service downloads the lines; without one nothing is downloaded and the range never
  // counts as complete.
  PaymentStatisticsFrame(QWidget* parent, PaymentStatisticsDataService& service, PaymentFlowDataService* flow_service,
                         api::ApiClient& api_client, gui::MainApplication* main_app = nullptr);
  ~PaymentStatisticsFrame() override;

  QString menu_name() const override { return QStringLiteral("收银统计"); }
  void set_today(std::function<QDate()> today) { today_ = std::move(today); }

  void download_and_refresh();  // "下载缺失并刷新"
  void refresh();               // the current page of the last query, no download
  void export_csv();

  const std::vector<store::ReportRow>& current_rows() const { return current_rows_; }
  long long total_records() const { return total_records_; }
  int current_page() const;
  int total_pages() const;
  std::string grouping() const;

  QLineEdit* start_entry() const { return start_entry_; }
  QLineEdit* end_entry() const { return end_entry_; }
  QComboBox* grouping_box() const { return grouping_box_; }
  QLineEdit* filter_entry(int index) const { return filter_entries_.at(static_cast<std::size_t>(index)); }
  QPushButton* download_button() const { return download_button_; }
  QPushButton* export_button() const { return export_button_; }
  gui::StatusLine* status_line() const { return status_; }
  gui::ReportTableView* table() const { return table_; }
  gui::PagingBar* paging_bar() const { return paging_; }

 protected:
  void _build_widgets() override;

 private:
  struct Query {
    std::string start, end;
    std::optional<std::vector<std::string>> store_ids;
    std::string grouping;
    StatisticsFilters filters;
    std::optional<int> places;
    int page = 1;
    int limit = kDefaultPageSize;
  };

  // The stores of the current selection (head store) or the own store, and the mode, filters
  // and places of the controls.
  Query current_query(const std::string& start, const std::string& end, int page) const;
  std::vector<Json> selected_store_list() const;
  void set_columns();
  void start_query(Query query);
  void render(const StatisticsResult& result, const Query& query);
  QDate today() const { return today_ ? today_() : QDate::currentDate(); }

  PaymentStatisticsDataService& service_;
  PaymentFlowDataService* flow_service_;
  std::function<QDate()> today_;
  std::stop_source stop_;
  bool download_running_ = false;
  unsigned long long query_sequence_ = 0;

  std::vector<store::ReportRow> current_rows_;
  long long total_records_ = 0;
  std::optional<Query> last_query_;

  QLineEdit* start_entry_ = nullptr;
  QLineEdit* end_entry_ = nullptr;
  QComboBox* grouping_box_ = nullptr;
  std::vector<QLineEdit*> filter_entries_;
  QPushButton* download_button_ = nullptr;
  QPushButton* export_button_ = nullptr;
  gui::StatusLine* status_ = nullptr;
  gui::ReportTableView* table_ = nullptr;
  gui::PagingBar* paging_ = nullptr;
};

}  // namespace tabrix::reports::payments
