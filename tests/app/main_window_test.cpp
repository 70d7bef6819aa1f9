// Main window: sidebar, page titles, welcome text, screen switching, closing,
// and workers that finish after their screen is gone.
#include <gtest/gtest.h>

#include <future>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "api/api_client.h"
#include "app/gui/background_job.h"
#include "app/gui/base_menu_frame.h"
#include "app/gui/main_window.h"
#include "app/gui/scripted_dialogs.h"
#include "app/gui/styles.h"
#include "qt_test_app.h"

namespace tabrix::gui {
namespace {

using testing::qt_app;

// A screen with one piece of state: the text typed into its entry.
class StatefulScreen : public BaseMenuFrame {
 public:
  StatefulScreen(QWidget* host, MainApplication& app, QString name)
      : BaseMenuFrame(host, app.api_client(), &app), name_(std::move(name)) {}
  QString menu_name() const override { return name_; }
  // Null until _build_widgets() has run. Afterwards the entry is a child of the screen and is
  // deleted with it.
  QLineEdit* entry = nullptr;

 protected:
  // The base class constructor cannot reach this override, so the entry is made in a later build
  // step and not during construction.
  void _build_widgets() override {
    entry = new QLineEdit(this);
    body()->addWidget(entry);
  }

 private:
  QString name_;
};

// The name is captured by copy because the factory is stored in the menu and runs long after this
// call has returned.
ScreenFactory stateful(const QString& name) {
  return [name](QWidget* host, MainApplication& app) { return new StatefulScreen(host, app, name); };
}

class MainWindowTest : public ::testing::Test {
 protected:
  // Installs a finished login context, so the window can be built without a server or a login
  // request. Tests compare the store name and username set here with the texts on screen.
  void SetUp() override {
    qt_app();
    api::AuthContext context;
    context.access_token = "t";
    context.api_domain = "http://127.0.0.1:9";
    context.store_id = "7";
    context.store_sys_code = "B7";
    context.store_name = "南京路店";
    context.username = "m01";
    context.store_type = "1";
    client.install_context(context);
  }

  // Only these two entries get a screen with state; the rest of the standard menu stays as it is.
  // The names must match the menu's own texts for the factory to land on the right entry.
  std::vector<MenuEntry> menu_with_state() {
    std::vector<MenuEntry> menu = standard_menu();
    set_screen_factory(menu, QStringLiteral("销售分类统计"), stateful(QStringLiteral("销售分类统计")));
    set_screen_factory(menu, QStringLiteral("商品销售统计"), stateful(QStringLiteral("商品销售统计")));
    return menu;
  }

  AppServices services() { return AppServices{client, dialogs, dir.path().toStdString()}; }

  QTemporaryDir dir;
  api::ApiClient client;
  ScriptedDialogs dialogs;
};

TEST_F(MainWindowTest, SidebarButtonsSetTheirPageTitles) {
  MainApplication window(nullptr, services());
  const QStringList expected_buttons = {"销售分类统计", "商品销售统计", "商品毛利统计", "销售单明细",
                                        "销售单列表",   "收银流水",     "收银统计",     "店铺毛利统计",
                                        "供应商进货汇总", "商品货流统计", "下载报表",     "AI数据分析"};
  // Fatal, because the loop below indexes twelve buttons.
  ASSERT_EQ(window.menu_buttons().size(), 12u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(window.menu_buttons()[i]->text(), expected_buttons[i]);
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Velmora报表工具 - 主界面"));
  EXPECT_EQ(window.page_title_label()->text(), QStringLiteral("欢迎使用Velmora报表工具"));
  EXPECT_EQ(window.store_info_label()->text(), QStringLiteral("门店：南京路店"));

  window.menu_buttons()[11]->click();
  // The last button reads "AI数据分析" but its page is titled "AI 分析": button text and page title are
  // separate values and may differ.
  EXPECT_EQ(window.page_title_label()->text(), QStringLiteral("AI 分析"));
  EXPECT_EQ(style_class(window.menu_buttons()[11]), QStringLiteral("MenuButtonSelected"));
  EXPECT_EQ(style_class(window.menu_buttons()[0]), QStringLiteral("MenuButton"));

  // A report not in this build shows an empty screen under its title.
  window.menu_buttons()[3]->click();
  EXPECT_EQ(window.page_title_label()->text(), QStringLiteral("销售单明细"));
  // The cast gives null when the current view is not a menu screen, which the next line turns into
  // a clear failure.
  auto* screen = dynamic_cast<BaseMenuFrame*>(window.current_view());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->menu_name(), QStringLiteral("销售单明细"));
  // Selecting another button must also take the selected style off the previous one.
  EXPECT_EQ(style_class(window.menu_buttons()[11]), QStringLiteral("MenuButton"));
}

TEST_F(MainWindowTest, WelcomeTextNamesTheUser) {
  MainApplication window(nullptr, services());
  const QStringList lines = window.welcome_label()->text().split(QLatin1Char('\n'));
  // The exact count guards the fixed indexes below. Adding or removing a line in the welcome text
  // shifts them, so they have to be changed together.
  ASSERT_EQ(lines.size(), 21);
  EXPECT_EQ(lines[0], QStringLiteral("欢迎使用Velmora报表工具！"));
  EXPECT_EQ(lines[1], QString());
  EXPECT_EQ(lines[2], QStringLiteral("登录账号：m01"));
  EXPECT_EQ(lines[10], QStringLiteral("   • 选择店铺（如为总店账号，可选择单个或多个店铺）"));
  EXPECT_EQ(lines[14], QStringLiteral("   点击\"下载缺失并刷新\"按钮，系统会自动将云端数据下载到本地数据库（查询区域会显示下载进度,"
                                      "需等待下载完成才能查询数据）"));
  EXPECT_EQ(lines[20], QStringLiteral("提示：首次使用或需要更新数据时，请先点击\"下载缺失并刷新\"按钮。"));
}

TEST_F(MainWindowTest, SameButtonKeepsTheScreenAnotherRebuildsIt) {
  MainApplication window(nullptr, services(), menu_with_state());
  // A QPointer becomes null when its object is destroyed, so the test can ask about the label and
  // the screens without touching freed memory.
  QPointer<QLabel> welcome = window.welcome_label();

  window._show_sales_frame();
  EXPECT_TRUE(welcome.isNull());  // the welcome text goes with the first screen
  QPointer<StatefulScreen> first = dynamic_cast<StatefulScreen*>(window.current_view());
  ASSERT_FALSE(first.isNull());
  first->entry->setText(QStringLiteral("2024-05"));

  window._show_sales_frame();  // same button: same screen, same state
  EXPECT_EQ(window.current_view(), first.data());
  EXPECT_EQ(first->entry->text(), QStringLiteral("2024-05"));

  window._show_item_sales_frame();  // another button destroys it
  // No events are processed between the switch and this check, so the old screen has to be deleted
  // at once and not through deleteLater().
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(window.page_title_label()->text(), QStringLiteral("商品销售统计"));

  window._show_sales_frame();  // and coming back starts afresh
  auto* fresh = dynamic_cast<StatefulScreen*>(window.current_view());
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(fresh->entry->text().isEmpty());
  // After three switches only the current screen is left; replaced ones do not pile up hidden
  // inside the window.
  EXPECT_EQ(window.findChildren<StatefulScreen*>().size(), 1);
}

TEST_F(MainWindowTest, ClosingDestroysTheOwnerWindow) {
  QPointer<QWidget> login = new QWidget;
  // Both windows are created with new because closing destroys them; objects on the stack would be
  // destroyed a second time at the end of the test.
  QPointer<MainApplication> window = new MainApplication(login, services());
  window->show();
  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(login.isNull());
  EXPECT_TRUE(window.isNull());
}

TEST_F(MainWindowTest, WorkerFinishingAfterItsScreenIsGoneChangesNothing) {
  MainApplication window(nullptr, services(), menu_with_state());
  window._show_sales_frame();
  auto* screen = dynamic_cast<StatefulScreen*>(window.current_view());
  ASSERT_NE(screen, nullptr);

  // The promise holds the worker back until the test lets it go, so the order of events is fixed
  // and does not depend on timing.
  std::promise<void> release;
  // A shared_future can be copied into the lambda, whereas a plain future can only be moved.
  std::shared_future<void> released = release.get_future().share();
  bool delivered = false;
  // The first argument ties the job to the screen: what the worker posts is run only while that
  // screen exists. The worker itself is not stopped, only its result is dropped.
  run_in_background(screen, [released, &delivered, screen](const UiPoster& post) {
    released.wait();
    post([&delivered, screen] {
      delivered = true;
      screen->entry->setText(QStringLiteral("late"));  // would touch freed memory
    });
  });

  window._show_item_sales_frame();  // destroys the screen while its worker still runs
  // Let go only after the screen is destroyed, so the post is certain to come too late.
  release.set_value();
  // The worker refers to a local variable of this test, so it must have ended before the test
  // returns.
  wait_for_background_jobs();
  EXPECT_FALSE(delivered);

  // The same worker on a screen that is still there delivers.
  auto* live = dynamic_cast<StatefulScreen*>(window.current_view());
  // This second half shows that the result was dropped because of the missing screen and not
  // because posting fails in general.
  ASSERT_NE(live, nullptr);
  run_in_background(live, [live](const UiPoster& post) {
    post([live] { live->entry->setText(QStringLiteral("done")); });
  });
  wait_for_background_jobs();
  EXPECT_EQ(live->entry->text(), QStringLiteral("done"));
}

}  // namespace
}  // namespace tabrix::gui
