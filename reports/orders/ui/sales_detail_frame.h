#pragma once
// "销售单明细": the item lines of the sales documents of a date range, downloaded store-day by
// store-day, loaded whole into memory and shown page by page with a total row over all lines,
// filtered by sales number, item code, vendor and category, exported whole or page by page.
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <QDate>

#include "app/gui/base_menu_frame.h"
#include "app/gui/store_selection_mixin.h"
#include "reports/orders/sales_detail_tables.h"
#include "store/decimal.h"
#include "store/report_row.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tabrix::gui {
class PagingBar;
class ReportTableView;
class StatusLine;
}  // namespace tabrix::gui

namespace tabrix::reports::orders {

class SalesDetailDataService;

class SalesDetailFrame : public gui::BaseMenuFrame, public gui::StoreSelectionMixin {
  Q_OBJECT
 public:
  static constexpr int kDefaultPageSize = 50;

  SalesDetailFrame(QWidget* parent, SalesDetailDataService& service, api::ApiClient& api_client,
                   gui::MainApplication* main_app = nullptr);
  ~SalesDetailFrame() override;

  QString menu_name() const override { return QStringLiteral("销售单明细"); }
  // Test seam: the local date taken as today.
  void set_today(std::function<QDate()> today) { today_ = std::move(today); }

  // The actions behind the buttons, keys and choices.
  void download();
  void redownload();
  void apply_filters();  // the last query's range again with the current filters
  void export_csv();

  const std::vector<store::ReportRow>& current_rows() const { return current_rows_; }
  int current_page() const;
  int total_pages() const;

  QLineEdit* start_entry() const { return start_entry_; }
  QLineEdit* end_entry() const { return end_entry_; }
  QLineEdit* sales_no_entry() const { return sales_no_entry_; }
  QLineEdit* item_code_entry() const { return item_code_entry_; }
  QComboBox* vendor_box() const { return vendor_box_; }
  QComboBox* category_box() const { return category_box_; }
  gui::StatusLine* status_line() const { return status_; }
  gui::ReportTableView* table() const { return table_; }
  gui::PagingBar* paging_bar() const { return paging_; }

 protected:
  void _build_widgets() override;

 private:
  struct LastQuery {
    std::string start, end;
    std::vector<std::string> store_ids;  // empty: the own store
  };
  struct FilterChoices {
    std::vector<std::string> vendors, categories;
  };
  enum class Flow { Download, Redownload };

  SalesDetailFilters read_filters() const;
  void start_download(Flow flow);
  void set_filters_enabled(bool enabled, const std::optional<FilterChoices>& choices);
  // Keeps the rows of a new result and shows the current page of it.
  void show_result(std::vector<store::ReportRow> rows, const LastQuery& query);
  void render_page();
  QDate today() const { return today_ ? today_() : QDate::currentDate(); }

  SalesDetailDataService& service_;
  std::function<QDate()> today_;
  std::stop_source stop_;
  bool download_running_ = false;

  std::vector<store::ReportRow> current_rows_;
  std::vector<std::pair<std::string, store::Decimal>> totals_;  // over every row of the result
  std::optional<LastQuery> last_query_;

  QLineEdit* start_entry_ = nullptr;
  QLineEdit* end_entry_ = nullptr;
  QLineEdit* sales_no_entry_ = nullptr;
  QLineEdit* item_code_entry_ = nullptr;
  QComboBox* vendor_box_ = nullptr;
  QComboBox* category_box_ = nullptr;
  QPushButton* download_button_ = nullptr;
  QPushButton* redownload_button_ = nullptr;
  QPushButton* export_button_ = nullptr;
  gui::StatusLine* status_ = nullptr;
  gui::ReportTableView* table_ = nullptr;
  gui::PagingBar* paging_ = nullptr;
};

}  // namespace tabrix::reports::orders
