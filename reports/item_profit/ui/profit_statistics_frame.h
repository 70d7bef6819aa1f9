#pragma once
// "商品毛利统计": item gross profit over any range of days, filtered by item code or vendor,
// paged in memory, exported as CSV or Excel. All figures come from ProfitDataService; the
// flows are the shared item report screen's.
#include "app/gui/item_report_frame.h"

namespace tabrix::reports::item_profit {

class ProfitDataService;

class ProfitStatisticsFrame : public gui::ItemReportFrame {
  Q_OBJECT
 public:
  ProfitStatisticsFrame(QWidget* parent, ProfitDataService& service, api::ApiClient& api_client,
                        gui::MainApplication* main_app = nullptr);

  QLineEdit* start_entry() const { return start_entry_; }
  QLineEdit* end_entry() const { return end_entry_; }

 protected:
  int add_range_controls(gui::QueryBar* bar, int column) override;
  std::optional<gui::ItemRange> checked_range() override;
  QString range_label(const std::string& date) const override;
  // Named after the entries as they read now, while the rows are those of the last query.
  QString export_range_text() const override;

 private:
  QLineEdit* start_entry_ = nullptr;
  QLineEdit* end_entry_ = nullptr;
};

}  // namespace tabrix::reports::item_profit
