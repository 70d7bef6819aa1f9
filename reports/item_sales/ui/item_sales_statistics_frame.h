#pragma once
// "商品销售统计": whole months of item sales, filtered by item code or vendor, paged in
// memory, exported as CSV or Excel, with a chart of the leading items and the daily trend.
// All figures come from ItemSalesDataService; the flows are the shared item report screen's.
#include "app/gui/item_report_frame.h"

namespace tabrix::gui {
class ReportChartPanel;
}  // namespace tabrix::gui

namespace tabrix::reports::item_sales {

class ItemSalesDataService;

class ItemSalesStatisticsFrame : public gui::ItemReportFrame {
  Q_OBJECT
 public:
  ItemSalesStatisticsFrame(QWidget* parent, ItemSalesDataService& service, api::ApiClient& api_client,
                           gui::MainApplication* main_app = nullptr);

  QComboBox* start_year_box() const { return start_year_; }
  QComboBox* start_month_box() const { return start_month_; }
  QComboBox* end_year_box() const { return end_year_; }
  QComboBox* end_month_box() const { return end_month_; }
  gui::ReportChartPanel* chart_panel() const { return chart_; }

 protected:
  int add_range_controls(gui::QueryBar* bar, int column) override;
  std::optional<gui::ItemRange> checked_range() override;
  QString range_label(const std::string& date) const override;
  // The table area shares the screen with the chart, as tabs.
  QVBoxLayout* table_layout() override;
  void table_placed() override;
  // The chart follows the rows just sorted and the last query with the filters it used.
  void rows_rendered() override;

 private:
  ItemSalesDataService& service_;
  QComboBox* start_year_ = nullptr;
  QComboBox* start_month_ = nullptr;
  QComboBox* end_year_ = nullptr;
  QComboBox* end_month_ = nullptr;
  QWidget* table_area_ = nullptr;
  gui::ReportChartPanel* chart_ = nullptr;
};

}  // namespace tabrix::reports::item_sales
