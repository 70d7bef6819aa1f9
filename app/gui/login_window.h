#pragma once
// The first window: merchant or employee login, pre-filled from the saved
// credentials. A login runs on a worker; on success the window hides and the
// main window opens as its child; the login window goes when that window goes.
#include <vector>

#include <QPointer>
#include <QWidget>

#include "app/gui/app_services.h"
#include "app/gui/main_window.h"
#include "app/gui/menu.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tabrix::app {
class ConfigManager;
}

namespace tabrix::gui {

class LoginTab;

inline constexpr const char* kMerchantMode = "merchant";
inline constexpr const char* kEmployeeMode = "employee";

class LoginWindow : public QWidget {
  Q_OBJECT
 public:
  LoginWindow(AppServices services, app::ConfigManager& config_manager, std::vector<MenuEntry> menu = standard_menu());

  QString login_mode() const { return login_mode_; }
  // Ignores any mode other than "merchant" and "employee".
  void switch_login_mode(const QString& mode);
  // The login button and Enter anywhere in the window.
  void _on_login();

  QLineEdit* account_edit() const { return account_edit_; }
  QLineEdit* password_edit() const { return password_edit_; }
  QLineEdit* merchant_account_edit() const { return merchant_account_edit_; }
  QLineEdit* employee_number_edit() const { return employee_number_edit_; }
  QLineEdit* employee_password_edit() const { return employee_password_edit_; }
  QWidget* merchant_group() const { return merchant_group_; }
  QWidget* employee_group() const { return employee_group_; }
  LoginTab* merchant_tab() const { return merchant_tab_; }
  LoginTab* employee_tab() const { return employee_tab_; }
  QLabel* status_label() const { return status_label_; }
  QPushButton* login_button() const { return login_button_; }
  MainApplication* main_window() const { return main_window_; }

 signals:
  // The main window is open (tests wait for it).
  void main_window_opened(MainApplication* window);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void build_widgets();
  void prefill_saved_credentials();
  void open_main_window();
  void login_failed(const QString& message);

  AppServices services_;
  app::ConfigManager& config_manager_;
  std::vector<MenuEntry> menu_;
  QString login_mode_ = QString::fromLatin1(kMerchantMode);
  bool login_running_ = false;
  QPointer<MainApplication> main_window_;
  bool main_window_opened_ = false;

  LoginTab* merchant_tab_ = nullptr;
  LoginTab* employee_tab_ = nullptr;
  QWidget* merchant_group_ = nullptr;
  QWidget* employee_group_ = nullptr;
  QLineEdit* account_edit_ = nullptr;
  QLineEdit* password_edit_ = nullptr;
  QLineEdit* merchant_account_edit_ = nullptr;
  QLineEdit* employee_number_edit_ = nullptr;
  QLineEdit* employee_password_edit_ = nullptr;
  QLabel* status_label_ = nullptr;
  QPushButton* login_button_ = nullptr;
};

}  // namespace tabrix::gui
