/*
 * Collects a merchant or employee login, checks it for empty fields and runs it on a worker, which
 * posts the outcome back to the window. login_mode_ decides which field group is visible, which
 * fields are read and how the saved user name is split or joined. The flags login_running_ and
 * main_window_opened_ guard against a second login or a second main window. Success saves the
 * credentials first, then hides this window and opens the main one; failure shows the message and
 * allows another try.
 */
#include "app/gui/login_window.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "api/api_client.h"
#include "app/credentials/config_manager.h"
#include "app/gui/background_job.h"
#include "app/gui/dialogs.h"
#include "app/gui/login_tab.h"
#include "app/gui/main_window.h"
#include "app/gui/styles.h"
#include "app/gui/window_icon.h"

namespace tabrix::gui {

namespace {
constexpr int kWidth = 400;
constexpr int kHeight = 470;

// Appends a caption, its edit and an 8-pixel gap to the column and returns the edit. The owner is
// the Qt parent, so hiding or deleting a group takes its fields along. A secret field masks what
// is typed.
QLineEdit* add_field(QVBoxLayout* column, QWidget* owner, const QString& caption, bool secret) {
  auto* label = new QLabel(caption, owner);
  label->setFont(ui_font(9));
  label->setStyleSheet(QStringLiteral("color: #334155; background: white;"));
  column->addWidget(label);
  auto* edit = new QLineEdit(owner);
  edit->setFont(ui_font(10));
  edit->setStyleSheet(QStringLiteral("QLineEdit { padding: 4px; background: white; border: 1px solid #cbd5e1; }"
                                     "QLineEdit:focus { border: 1px solid #155bd4; }"));
  if (secret) edit->setEchoMode(QLineEdit::Password);
  column->addWidget(edit);
  column->addSpacing(8);
  return edit;
}

QString trimmed(const QLineEdit* edit) { return edit->text().trimmed(); }
}  // namespace

LoginWindow::LoginWindow(AppServices services, app::ConfigManager& config_manager, std::vector<MenuEntry> menu)
    : QWidget(nullptr), services_(std::move(services)), config_manager_(config_manager), menu_(std::move(menu)) {
  setWindowTitle(QStringLiteral("Velmora - 登录"));
  setFixedSize(kWidth, kHeight);
  // Centres the window on the full primary screen: at 1920 x 1080 it goes to x = (1920 - 400) / 2
  // = 760 and y = (1080 - 470) / 2 = 305. Without a primary screen it goes to the origin.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QSize size = screen->size();
    move((size.width() - kWidth) / 2, (size.height() - kHeight) / 2);
  } else {
    move(0, 0);
  }
  set_window_icon(this, services_.data_dir);
  build_widgets();
  // Needs the edits from build_widgets. It may also change login_mode_, which the focus choice
  // below depends on, so it has to come between the two.
  prefill_saved_credentials();
  (login_mode_ == QLatin1String(kEmployeeMode) ? merchant_account_edit_ : account_edit_)->setFocus();
}

void LoginWindow::build_widgets() {
  setObjectName(QStringLiteral("LoginWindow"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#LoginWindow { background: #e8eef6; }"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(10, 10, 10, 10);

  auto* card = new QFrame(this);
  card->setObjectName(QStringLiteral("LoginCard"));
  card->setStyleSheet(QStringLiteral("#LoginCard { background: white; }"));
  outer->addWidget(card);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(22, 14, 22, 14);
  column->setSpacing(0);

  auto* title = new QLabel(QStringLiteral("Velmora报表工具"), card);
  title->setFont(ui_font(18, true));
  title->setStyleSheet(QStringLiteral("color: #0f172a; background: white;"));
  title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  column->addWidget(title);
  column->addSpacing(2);
  auto* subtitle = new QLabel(QStringLiteral("请选择登录方式后继续"), card);
  subtitle->setFont(ui_font(9));
  subtitle->setStyleSheet(QStringLiteral("color: #64748b; background: white;"));
  column->addWidget(subtitle);
  column->addSpacing(8);

  auto* tabs = new QHBoxLayout;
  tabs->setSpacing(20);
  merchant_tab_ = new LoginTab(QStringLiteral("商家登录"), card);
  employee_tab_ = new LoginTab(QStringLiteral("员工登录"), card);
  tabs->addWidget(merchant_tab_);
  tabs->addWidget(employee_tab_);
  tabs->addStretch();
  column->addLayout(tabs);
  connect(merchant_tab_, &LoginTab::clicked, this, [this] { switch_login_mode(QString::fromLatin1(kMerchantMode)); });
  connect(employee_tab_, &LoginTab::clicked, this, [this] { switch_login_mode(QString::fromLatin1(kEmployeeMode)); });

  auto* separator = new QFrame(card);
  separator->setFrameShape(QFrame::HLine);
  separator->setStyleSheet(QStringLiteral("color: #e2e8f0;"));
  column->addWidget(separator);
  column->addSpacing(10);

  // Both groups sit in the same column and switch_login_mode shows one of them at a time, so they
  // take up the same place under the tabs.
  merchant_group_ = new QWidget(card);
  auto* merchant_column = new QVBoxLayout(merchant_group_);
  merchant_column->setContentsMargins(0, 0, 0, 0);
  merchant_column->setSpacing(0);
  account_edit_ = add_field(merchant_column, merchant_group_, QStringLiteral("账号"), false);
  password_edit_ = add_field(merchant_column, merchant_group_, QStringLiteral("密码"), true);
  column->addWidget(merchant_group_);

  employee_group_ = new QWidget(card);
  auto* employee_column = new QVBoxLayout(employee_group_);
  employee_column->setContentsMargins(0, 0, 0, 0);
  employee_column->setSpacing(0);
  merchant_account_edit_ = add_field(employee_column, employee_group_, QStringLiteral("商家账号"), false);
  employee_number_edit_ = add_field(employee_column, employee_group_, QStringLiteral("员工编号"), false);
  employee_password_edit_ = add_field(employee_column, employee_group_, QStringLiteral("员工密码"), true);
  auto* tip = new QLabel(QStringLiteral("账号格式：商家账号:员工编号　密码：员工密码"), employee_group_);
  tip->setFont(ui_font(8));
  tip->setStyleSheet(QStringLiteral("color: #94a3b8; background: white;"));
  employee_column->addWidget(tip);
  column->addWidget(employee_group_);

  // The stretch absorbs the height difference between the two groups, which keeps the status text
  // and the button at the bottom in either mode.
  column->addStretch();
  status_label_ = new QLabel(card);
  status_label_->setFont(ui_font(9));
  status_label_->setStyleSheet(QStringLiteral("color: #64748b; background: white;"));
  status_label_->setWordWrap(true);
  column->addWidget(status_label_);
  column->addSpacing(8);

  login_button_ = new QPushButton(QStringLiteral("登  录"), card);
  login_button_->setFont(ui_font(11, true));
  login_button_->setCursor(Qt::PointingHandCursor);
  login_button_->setFlat(true);
  login_button_->setStyleSheet(QStringLiteral(
      "QPushButton { background: #155bd4; color: white; border: none; padding: 8px; font-size: 11pt; }"
      "QPushButton:hover { background: #155bd4; }"
      "QPushButton:pressed { background: #0f47a1; }"));
  column->addWidget(login_button_);
  connect(login_button_, &QPushButton::clicked, this, [this] { _on_login(); });

  // login_mode_ already starts as merchant, but the visibility and the tab colours are not applied
  // until this call. It dereferences both groups and both tabs, so it must follow their creation.
  switch_login_mode(QString::fromLatin1(kMerchantMode));
}

// Keeps login_mode_, the visible group and the highlighted tab in step. Text typed into the group
// being hidden stays there and returns with it.
void LoginWindow::switch_login_mode(const QString& mode) {
  const bool employee = mode == QLatin1String(kEmployeeMode);
  if (!employee && mode != QLatin1String(kMerchantMode)) return;
  login_mode_ = mode;
  merchant_group_->setVisible(!employee);
  employee_group_->setVisible(employee);
  merchant_tab_->set_active(!employee);
  employee_tab_->set_active(employee);
}

void LoginWindow::prefill_saved_credentials() {
  const auto saved = config_manager_.load_credentials();
  // With nothing saved the fields stay empty and the merchant mode set by build_widgets remains.
  if (!saved) return;
  const QString username = QString::fromStdString(saved->first);
  const QString password = QString::fromStdString(saved->second);
  if (config_manager_.load_login_mode() == kEmployeeMode) {
    // Splits at the first colon, the reverse of the join in _on_login: "shop:07" gives merchant
    // "shop" and number "07". Without a colon the whole name is the merchant and the number stays
    // empty; a further colon stays in the number, so "a:b:c" gives "a" and "b:c".
    const qsizetype colon = username.indexOf(QLatin1Char(':'));
    const QString merchant = colon < 0 ? username : username.left(colon);
    const QString number = colon < 0 ? QString() : username.mid(colon + 1);
    merchant_account_edit_->setText(merchant);
    employee_number_edit_->setText(number);
    employee_password_edit_->setText(password);
    // The merchant tab gets the account too, in case the user switches over; its password stays
    // empty because the saved one belongs to the employee.
    account_edit_->setText(merchant);
    switch_login_mode(QString::fromLatin1(kEmployeeMode));
  } else {
    account_edit_->setText(username);
    password_edit_->setText(password);
    switch_login_mode(QString::fromLatin1(kMerchantMode));
  }
}

void LoginWindow::keyPressEvent(QKeyEvent* event) {
  // Key_Return is the main key and Key_Enter the one on the number pad. Either is consumed here;
  // other keys go on to the base class.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    _on_login();
    return;
  }
  QWidget::keyPressEvent(event);
}

void LoginWindow::_on_login() {
  // One login at a time, and one main window per run.
  if (login_running_ || main_window_opened_) return;

  QString username;
  QString password;
  // A copy of the mode at the time of the click. It is saved with the credentials later, so
  // switching tabs during a running login cannot pair the name with the wrong mode.
  const QString mode = login_mode_;
  if (mode == QLatin1String(kEmployeeMode)) {
    const QString merchant = trimmed(merchant_account_edit_);
    const QString number = trimmed(employee_number_edit_);
    password = trimmed(employee_password_edit_);
    if (merchant.isEmpty() || number.isEmpty() || password.isEmpty()) {
      services_.dialogs.warning(this, QStringLiteral("提示"), QStringLiteral("请输入商家账号、员工编号和员工密码。"));
      return;
    }
    // The service gets an employee as one name, for example "shop" and "07" as "shop:07";
    // prefill_saved_credentials relies on this form.
    username = merchant + QLatin1Char(':') + number;
  } else {
    username = trimmed(account_edit_);
    password = trimmed(password_edit_);
    if (username.isEmpty() || password.isEmpty()) {
      services_.dialogs.warning(this, QStringLiteral("提示"), QStringLiteral("请输入账号和密码。"));
      return;
    }
  }

  status_label_->setText(QStringLiteral("正在登录，请稍候..."));
  // Set before the worker starts, so a second click or Enter returns at the top of _on_login.
  // login_failed and open_main_window clear it again.
  login_running_ = true;
  api::ApiClient* client = &services_.api_client;
  app::ConfigManager* config = &config_manager_;
  // The worker gets its own copies of the strings and touches no widget, since Qt widgets belong
  // to the GUI thread; changes to the window go through post.
  run_in_background(this, [this, client, config, user = username.toStdString(), pass = password.toStdString(),
                           mode_text = mode.toStdString()](const UiPoster& post) {
    try {
      client->login(user, pass);
    } catch (const std::exception& error) {
      // ApiError carries the service's text; anything else (a malformed answer) is a failure too.
      const QString text = QString::fromUtf8(error.what());
      // The error object ends with this catch block, so the posted call carries its own copy of
      // the text.
      post([this, text] { login_failed(text); });
      return;
    }
    // Reached when login did not throw, so a refused login leaves the saved credentials as they
    // were.
    config->save_credentials(user, pass, mode_text);
    post([this] { open_main_window(); });
  });
}

void LoginWindow::login_failed(const QString& message) {
  login_running_ = false;
  status_label_->setText(QStringLiteral("登录失败：") + message);
}

void LoginWindow::open_main_window() {
  login_running_ = false;
  if (main_window_opened_) return;
  // Not reset anywhere here, so _on_login stays blocked even after the main window is gone.
  main_window_opened_ = true;
  status_label_->clear();
  hide();
  main_window_ = new MainApplication(this, services_, menu_);
  // The login window lives, hidden, as long as the main window and goes with it.
  connect(main_window_, &QObject::destroyed, this, [this] { deleteLater(); });
  main_window_->show();
  main_window_->activateWindow();
  main_window_->setFocus();
  // Emitted last, so receivers get a window that is already shown.
  emit main_window_opened(main_window_);
}

}  // namespace tabrix::gui

#include "moc_login_window.cpp"  // meta-object code built here, not in a unit that parses Qt again
