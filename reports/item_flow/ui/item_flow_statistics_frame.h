#pragma once
// "商品货流统计": per store and item, the stock documents of one order type over a date range,
// paged from the database, with vendor and item filters, CSV export, and the day-by-day
// reconciliation with the vendor purchase summary written to a two-section CSV file.
#include "app/gui/paged_report_frame.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tabrix::reports::item_flow {

class ItemFlowDataService;

class ItemFlowStatisticsFrame : public gui::PagedReportFrame {
  Q_OBJECT
 public:
  ItemFlowStatisticsFrame(QWidget* parent, ItemFlowDataService& service, api::ApiClient& api_client,
                          gui::MainApplication* main_app = nullptr);

  QString menu_name() const override { return QStringLiteral("商品货流统计"); }

  // "与供应商进货汇总对账".
  void reconcile();

  QComboBox* order_type_box() const { return order_type_box_; }
  QComboBox* vendor_box() const { return vendor_box_; }
  QLineEdit* item_entry() const { return item_entry_; }
  QPushButton* reconcile_button() const { return reconcile_button_; }

 protected:
  QString initial_status() const override;
  std::vector<std::string> headings() const override;
  std::vector<std::pair<QString, int>> column_widths() const override;
  int add_query_controls(QGridLayout* grid, int column) override;
  void add_filter_controls(QGridLayout* grid) override;
  QString redownload_question() const override;
  std::string scope_kind() const override;
  void download_range(const gui::QueryScope& scope, const store::ProgressCallback& progress, bool force) override;
  std::function<Json(const gui::QueryScope&)> page_query() override;
  bool range_complete(const gui::QueryScope& scope) override;
  std::vector<std::string> filter_choices(const gui::QueryScope& scope) override;
  void apply_filter_state(bool complete, const std::vector<std::string>& choices) override;
  void log_filter_failure(const std::string& text) override;
  std::vector<store::ReportRow> page_rows(const Json& page_map, long long first_number) override;
  bool is_total_row(const store::ReportRow& row) const override;
  QString rendered_status(const Json& page_map) const override;
  QString export_file_name() const override;
  std::vector<store::ReportRow> export_rows() override;
  void write_export(const std::vector<store::ReportRow>& rows, const std::string& path) override;

 private:
  std::optional<std::string> vendor_filter() const;
  std::optional<std::string> item_search() const;
  // The label of the last query's order type.
  QString last_label() const;

  ItemFlowDataService& service_;
  QComboBox* order_type_box_ = nullptr;
  QComboBox* vendor_box_ = nullptr;
  QLineEdit* item_entry_ = nullptr;
  QPushButton* reconcile_button_ = nullptr;
};

}  // namespace tabrix::reports::item_flow
