#pragma once
// "下载报表": a list of export cards, of which the stock card is the first: the current stock of
// one, several or all stores merged into one CSV file, straight from the cloud service.
#include <QString>

#include "app/gui/base_menu_frame.h"
#include "app/gui/store_selection_mixin.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tabrix::reports::stock_export {

class DownloadReportsFrame : public gui::BaseMenuFrame, public gui::StoreSelectionMixin {
  Q_OBJECT
 public:
  static constexpr int kPageSize = 1000;
  static constexpr int kListedFailures = 10;

  DownloadReportsFrame(QWidget* parent, api::ApiClient& api_client, gui::MainApplication* main_app = nullptr);

  QString menu_name() const override { return QStringLiteral("下载报表"); }

  // The action behind "导出为 CSV".
  void export_stock();

  QPushButton* export_button() const { return export_button_; }
  QCheckBox* exclude_zero_box() const { return exclude_zero_box_; }
  QLabel* stock_status() const { return stock_status_; }

 protected:
  void _build_widgets() override;

 private:
  QWidget* build_title();
  QWidget* build_stock_card();
  void finish_export(const QString& file, int stores, long long lines, const std::vector<std::string>& errors);
  void fail_export(const QString& text);

  QPushButton* export_button_ = nullptr;
  QCheckBox* exclude_zero_box_ = nullptr;
  QLabel* stock_status_ = nullptr;
};

}  // namespace tabrix::reports::stock_export
