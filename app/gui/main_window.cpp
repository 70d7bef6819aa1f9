/*
 * Builds the main window: a sidebar with one button per menu entry and a content area that shows
 * one view at a time, first the welcome text, then the chosen report screen. A menu click goes to
 * show_screen, which deletes the view it replaces and creates the new screen through the entry's
 * factory. For a head store, a worker fetches the store list and posts it to _update_store_combo,
 * which stores it and tells the current screen. Closing the window also schedules the deletion of
 * its owner, the login window.
 */
#include "app/gui/main_window.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "api/api_client.h"
#include "app/gui/background_job.h"
#include "app/gui/base_menu_frame.h"
#include "app/gui/dialogs.h"
#include "app/gui/store_selection_mixin.h"
#include "app/gui/store_text.h"
#include "app/gui/styles.h"
#include "app/gui/window_icon.h"

namespace tabrix::gui {

namespace {
constexpr int kSidebarWidth = 240;

// The member pointer picks the string to read, so the store name and the user name share one error
// path: an ApiError from auth() gives an empty text instead of stopping the window from being
// built.
std::string current_field(api::ApiClient& client, std::string api::AuthContext::*field) {
  try {
    return client.auth().*field;
  } catch (const api::ApiError&) {
    return {};
  }
}

// An ApiError counts as not being a head store, so the store list is then not requested.
bool is_head_store(api::ApiClient& client) {
  try {
    return client.auth().is_head_store();
  } catch (const api::ApiError&) {
    return false;
  }
}
}  // namespace

QString welcome_text(const QString& username) {
  const QStringList lines = {
      QStringLiteral("欢迎使用Velmora报表工具！"),
      QString(),
      QStringLiteral("登录账号：") + username,
      QString(),
      QStringLiteral("【使用说明】"),
      QString(),
      QStringLiteral("1. 选择功能菜单"),
      QStringLiteral("   点击左侧菜单选择需要的报表功能（销售分类统计、商品销售统计、商品毛利统计）"),
      QString(),
      QStringLiteral("2. 设置查询条件"),
      QStringLiteral("   • 选择店铺（如为总店账号，可选择单个或多个店铺）"),
      QStringLiteral("   • 选择开始月份和结束月份"),
      QString(),
      QStringLiteral("3. 下载数据"),
      QStringLiteral("   点击\"下载缺失并刷新\"按钮，系统会自动将云端数据下载到本地数据库（查询区域会显示下载进度,"
                     "需等待下载完成才能查询数据）"),
      QStringLiteral("   数据保存在：Tabrix/sales_data.sqlite"),
      QString(),
      QStringLiteral("4. 查询数据"),
      QStringLiteral("   下载完成后，后续查询将直接从本地数据库读取，查询速度更快"),
      QString(),
      QStringLiteral("提示：首次使用或需要更新数据时，请先点击\"下载缺失并刷新\"按钮。"),
  };
  return lines.join(QLatin1Char('\n'));
}

MainApplication::MainApplication(QWidget* owner, AppServices services, std::vector<MenuEntry> menu)
    : QWidget(owner, Qt::Window), services_(std::move(services)), owner_(owner), menu_(std::move(menu)) {
  // One slot per menu entry, null until its screen is opened. The same index is used for menu_,
  // menu_buttons_ and screens_, so their order must agree.
  screens_.resize(menu_.size());
  setWindowTitle(QStringLiteral("Velmora报表工具 - 主界面"));
  setStyleSheet(QStringLiteral("MainApplication { background: #0f1d40; }"));
  setAttribute(Qt::WA_StyledBackground);
  // The size it keeps when the window system refuses to maximise, within a smaller screen.
  QSize fallback(1280, 760);
  // boundedTo takes the smaller value per side: 1280 x 760 on an available 1024 x 768 becomes 1024
  // x 760.
  if (const QScreen* display = screen()) fallback = fallback.boundedTo(display->availableGeometry().size());
  resize(fallback);
  setWindowState(windowState() | Qt::WindowMaximized);
  set_window_icon(this, services_.data_dir);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(build_sidebar());
  layout->addWidget(build_content_area(), 1);

  // Other accounts skip the request, and all_stores_list_ is not filled for them.
  if (is_head_store(api_client())) _load_store_list();
}

QWidget* MainApplication::build_sidebar() {
  auto* sidebar = new QFrame(this);
  set_style_class(sidebar, style::Sidebar);
  sidebar->setFixedWidth(kSidebarWidth);
  auto* column = new QVBoxLayout(sidebar);
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(0);

  auto* heading = new QLabel(QStringLiteral("Velmora报表"), sidebar);
  heading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  column->addWidget(heading);
  column->addSpacing(20);

  for (size_t index = 0; index < menu_.size(); ++index) {
    auto* button = new QPushButton(menu_[index].button_text, sidebar);
    set_style_class(button, style::MenuButton);
    button->setCursor(Qt::PointingHandCursor);
    // The index is captured by value, as the loop variable is gone when the click comes.
    connect(button, &QPushButton::clicked, this, [this, index] { show_screen(static_cast<int>(index)); });
    column->addSpacing(5);
    column->addWidget(button);
    column->addSpacing(5);
    menu_buttons_.push_back(button);
  }

  column->addSpacing(15);
  auto* separator = new QFrame(sidebar);
  separator->setFrameShape(QFrame::HLine);
  separator->setStyleSheet(QStringLiteral("color: #243867;"));
  column->addWidget(separator);
  column->addSpacing(15 + 10);

  store_info_label_ = new QLabel(
      QStringLiteral("门店：") + QString::fromStdString(current_field(api_client(), &api::AuthContext::store_name)),
      sidebar);
  store_info_label_->setWordWrap(true);
  store_info_label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  column->addWidget(store_info_label_);
  store_names_label_ = new QLabel(sidebar);
  store_names_label_->setWordWrap(true);
  store_names_label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  store_names_label_->setFont(ui_font(9));
  store_names_label_->setStyleSheet(QStringLiteral("color: #c5cde0; background: #0f1d40; padding-top: 6px;"));
  // Stays hidden until show_chosen_store_names receives at least one name.
  store_names_label_->hide();
  column->addWidget(store_names_label_);
  column->addStretch();
  return sidebar;
}

QWidget* MainApplication::build_content_area() {
  auto* content = new QFrame(this);
  set_style_class(content, style::Content);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(0);

  page_title_label_ = new QLabel(QStringLiteral("欢迎使用Velmora报表工具"), content);
  page_title_label_->setFont(ui_font(16, true));
  page_title_label_->setStyleSheet(QStringLiteral("color: #1d2735; background: #f4f5f7;"));
  page_title_label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  column->addWidget(page_title_label_);
  column->addSpacing(10);

  screen_host_ = new QFrame(content);
  set_style_class(screen_host_, style::Content);
  screen_host_layout_ = new QVBoxLayout(screen_host_);
  screen_host_layout_->setContentsMargins(0, 0, 0, 0);
  column->addWidget(screen_host_, 1);

  welcome_label_ = new QLabel(
      welcome_text(QString::fromStdString(current_field(api_client(), &api::AuthContext::username))), screen_host_);
  welcome_label_->setFont(ui_font(11));
  welcome_label_->setStyleSheet(QStringLiteral("background: white; color: #1d2735; padding: 30px;"));
  welcome_label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  welcome_label_->setWordWrap(true);
  screen_host_layout_->addWidget(welcome_label_);
  // Makes the welcome text the first view, so the first menu click removes it the way it removes a
  // screen.
  current_view_ = welcome_label_;
  return content;
}

// Shows the names on one wrapped line and, as the tooltip, one per row. An empty list hides the
// label, so it leaves no gap in the sidebar.
void MainApplication::show_chosen_store_names(const QStringList& names) {
  store_names_label_->setText(names.join(QStringLiteral("、")));
  store_names_label_->setToolTip(names.join(QLatin1Char('\n')));
  store_names_label_->setVisible(!names.isEmpty());
}

void MainApplication::_set_active_menu_button(QPushButton* button) {
  // Resets the whole row first, so at most one button looks selected; a null button leaves none
  // selected.
  for (QPushButton* each : menu_buttons_) set_style_class(each, style::MenuButton);
  if (button != nullptr) set_style_class(button, style::MenuButtonSelected);
}

void MainApplication::show_screen(int index) {
  if (index < 0 || index >= static_cast<int>(menu_.size())) return;
  const auto slot = static_cast<size_t>(index);
  _set_active_menu_button(menu_buttons_[slot]);
  page_title_label_->setText(menu_[slot].page_title);

  // A reference, so the assignment below fills the slot itself. As a QPointer it turns null when
  // its screen is deleted: going from entry 0 to 1 and back to 0 builds screen 0 a second time,
  // with fresh state. Clicking the entry already shown keeps its screen.
  QPointer<BaseMenuFrame>& screen = screens_[slot];
  if (current_view_ && current_view_ != screen) {
    delete current_view_.data();  // the welcome text or another screen, with all its state
    if (current_view_ == welcome_label_) welcome_label_ = nullptr;
  }
  if (!screen) {
    screen = menu_[slot].factory(screen_host_, *this);
    // Runs after the factory has returned a complete object, when virtual calls reach the derived
    // screen's overrides, which they would not do from the base constructor.
    screen->build();
    screen_host_layout_->addWidget(screen);
  } else {
    screen->raise();
  }
  screen->show();
  current_view_ = screen.data();
}

// Fetches on a worker so the window stays usable meanwhile. The results and the warning are posted
// back, because all_stores_list_ and the dialogs are used from the GUI thread.
void MainApplication::_load_store_list() {
  api::ApiClient* client = &api_client();
  run_in_background(this, [this, client](const UiPoster& post) {
    try {
      std::vector<StoreOption> options;
      // Every store the account sees, also one without a name: "all stores" means all of them.
      for (const Json& store : client->fetch_store_list()) options.emplace_back(store_picker_line(store), store);
      // The options move into the posted call, as the worker's local vector ends with the try
      // block.
      post([this, options = std::move(options)] { _update_store_combo(options); });
    } catch (const api::ApiError& error) {
      const QString text = QStringLiteral("加载店铺列表失败：") + QString::fromUtf8(error.what());
      post([this, text] { dialogs().warning(this, QStringLiteral("提示"), text); });
    }
    // Any other failure leaves the list empty without a message.
  });
}

void MainApplication::_update_store_combo(const std::vector<StoreOption>& options) {
  // Replaces the list rather than adding to it, so a repeated call leaves no duplicates. Just the
  // JSON half of each option is kept; the display text is dropped.
  all_stores_list_.clear();
  for (const StoreOption& option : options) all_stores_list_.push_back(option.second);
  // The cast gives null for the welcome text and for a screen without a store picker, and both are
  // skipped. Telling the current view is enough, since show_screen deletes the one it replaces.
  if (auto* with_picker = dynamic_cast<StoreSelectionMixin*>(current_view_.data())) {
    with_picker->_update_store_combo_in_frame();
  }
}

void MainApplication::closeEvent(QCloseEvent* event) {
  event->accept();
  _on_close();
}

// Hides at once but defers the deletion to the event loop, because closeEvent of this very window
// is still running. With an owner, the owner is deleted and takes this child along; without one,
// the window deletes itself.
void MainApplication::_on_close() {
  // Destroying the login window destroys this child window too and ends the program.
  hide();
  if (owner_) {
    owner_->deleteLater();
  } else {
    deleteLater();
  }
}

}  // namespace tabrix::gui

#include "moc_main_window.cpp"  // meta-object code built here, not in a unit that parses Qt again
