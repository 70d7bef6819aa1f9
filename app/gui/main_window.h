#pragma once
// The main window: dark sidebar with the twelve report buttons and the store
// label, content area with the page title and exactly one screen at a time.
#include <utility>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "app/gui/app_services.h"
#include "app/gui/menu.h"
#include "common/json.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tabrix::gui {

class BaseMenuFrame;

// One store list entry: its picker line (store_picker_line) and the record.
using StoreOption = std::pair<QString, Json>;

class MainApplication : public QWidget {
  Q_OBJECT
 public:
  // owner: the login window (the main window is its child window); menu: the twelve entries.
  MainApplication(QWidget* owner, AppServices services, std::vector<MenuEntry> menu = standard_menu());

  api::ApiClient& api_client() const { return services_.api_client; }
  Dialogs& dialogs() const { return services_.dialogs; }
  const AppServices& services() const { return services_; }
  // Branch stores of a head-store account, in the list's order; empty until loaded.
  const std::vector<Json>& _all_stores_list() const { return all_stores_list_; }
  QLabel* store_info_label() const { return store_info_label_; }
  // Under the store label: the names of several chosen stores (hidden when empty).
  void show_chosen_store_names(const QStringList& names);
  QLabel* store_names_label() const { return store_names_label_; }

  // The twelve show operations, in sidebar order.
  void _show_sales_frame() { show_screen(0); }
  void _show_item_sales_frame() { show_screen(1); }
  void _show_profit_frame() { show_screen(2); }
  void _show_sales_detail_frame() { show_screen(3); }
  void _show_sales_list_frame() { show_screen(4); }
  void _show_payment_flow_frame() { show_screen(5); }
  void _show_payment_statistics_frame() { show_screen(6); }
  void _show_store_profit_frame() { show_screen(7); }
  void _show_vendor_purchase_frame() { show_screen(8); }
  void _show_item_flow_frame() { show_screen(9); }
  void _show_download_reports_frame() { show_screen(10); }
  void _show_ai_analysis_frame() { show_screen(11); }
  void show_screen(int index);

  void _set_active_menu_button(QPushButton* button);
  // Takes the loaded store list on the UI thread.
  void _update_store_combo(const std::vector<StoreOption>& options);

  const std::vector<QPushButton*>& menu_buttons() const { return menu_buttons_; }
  QLabel* page_title_label() const { return page_title_label_; }
  QWidget* current_view() const { return current_view_; }
  QLabel* welcome_label() const { return welcome_label_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* build_sidebar();
  QWidget* build_content_area();
  void _load_store_list();
  void _on_close();

  AppServices services_;
  QPointer<QWidget> owner_;
  std::vector<MenuEntry> menu_;
  std::vector<QPointer<BaseMenuFrame>> screens_;
  std::vector<QPushButton*> menu_buttons_;
  std::vector<Json> all_stores_list_;
  QLabel* store_info_label_ = nullptr;
  QLabel* store_names_label_ = nullptr;
  QLabel* page_title_label_ = nullptr;
  QLabel* welcome_label_ = nullptr;
  QWidget* screen_host_ = nullptr;
  QVBoxLayout* screen_host_layout_ = nullptr;
  QPointer<QWidget> current_view_;
};

// The welcome text shown before any screen, for this user name.
QString welcome_text(const QString& username);

}  // namespace tabrix::gui
