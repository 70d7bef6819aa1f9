/*
 * Declares a report screen built as overrides of the paged base frame, which cover its controls,
 * downloads, page reads, filter state and export. The frame itself keeps only a reference to its
 * data service and a pointer to the vendor box. The box links the overrides, as both page_query
 * and export_rows narrow their rows by it.
 */
#pragma once
// "供应商进货汇总": per store and vendor, the receipts and returns of a date range by
// stock-movement time, paged from the database, with a vendor filter and CSV export. All
// figures come from VendorPurchaseDataService.
#include "app/gui/paged_report_frame.h"

class QComboBox;

namespace tabrix::reports::vendor_purchase {

// A forward declaration is enough because the class is only held by reference here.
class VendorPurchaseDataService;

class VendorPurchaseStatisticsFrame : public gui::PagedReportFrame {
  Q_OBJECT
 public:
  VendorPurchaseStatisticsFrame(QWidget* parent, VendorPurchaseDataService& service, api::ApiClient& api_client,
                                gui::MainApplication* main_app = nullptr);

  QString menu_name() const override { return QStringLiteral("供应商进货汇总"); }
  // Null until add_filter_controls has created the box.
  QComboBox* vendor_box() const { return vendor_box_; }

 protected:
  QString initial_status() const override;
  std::vector<std::string> headings() const override;
  std::vector<std::pair<QString, int>> column_widths() const override;
  int add_query_controls(QGridLayout* grid, int column) override;
  void add_filter_controls(QGridLayout* grid) override;
  QString redownload_question() const override;
  void download_range(const gui::QueryScope& scope, const store::ProgressCallback& progress, bool force) override;
  // The returned function keeps the vendor chosen at the time of this call.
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
  // nullopt means all vendors.
  std::optional<std::string> vendor_filter() const;

  VendorPurchaseDataService& service_;
  // Created with the query grid's parent widget as its Qt parent, which deletes it.
  QComboBox* vendor_box_ = nullptr;
};

}  // namespace tabrix::reports::vendor_purchase
