// Every screen the sidebar opens fits a 1280 × 720 display: the main window can be
// that small, and at that size every control of the screen lies inside the window.
// The screens are the ones the tabrix executable builds, so new ones are covered too.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>

#include "api/api_client.h"
#include "app/gui/background_job.h"
#include "app/gui/desktop_startup.h"
#include "app/gui/main_window.h"
#include "app/gui/report_screens.h"
#include "app/gui/scripted_dialogs.h"
#include "qt_test_app.h"

namespace tabrix::gui {
namespace {

using testing::qt_app;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;

// Signed-in account for the window under test. Only store_type differs between runs, and the long
// store name gives the labels that show it a wide text to fit.
api::AuthContext long_named_account(const std::string& store_type) {
  api::AuthContext context;
  context.access_token = "token";
  context.api_domain = "http://127.0.0.1:9";  // the window's own store-list load fails at once
  context.store_id = "hq";
  context.store_sys_code = "HQ0001";
  context.store_name = "总店（人民广场旗舰店）";
  context.username = "boss";
  context.store_type = store_type;
  return context;
}

// Layout requests are posted events, so sizes read straight after a screen change may still be the
// old ones. Each round delivers the pending requests and activates the top layout; doing so can
// post further requests, hence more than one round.
void settle(QWidget& window) {
  for (int round = 0; round < 3; ++round) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (window.layout() != nullptr) window.layout()->activate();
  }
}

// The controls a user works with, outside the table's scrolled contents.
std::vector<QWidget*> controls_of(QWidget* screen) {
  std::vector<QWidget*> controls;
  for (QWidget* child : screen->findChildren<QWidget*>()) {
    // An editable combo box holds a line edit as its own child, which would list the same control
    // twice. A spin box is counted through its inner line edit.
    const bool control = qobject_cast<QAbstractButton*>(child) || qobject_cast<QComboBox*>(child) ||
                         (qobject_cast<QLineEdit*>(child) && !qobject_cast<QComboBox*>(child->parentWidget()));
    bool in_table = false;
    // The walk goes up through the parents and stops at the screen, so widgets at any depth inside
    // an item view are left out; scrolled cells may rightly lie outside the window.
    for (QWidget* up = child->parentWidget(); up != nullptr && up != screen; up = up->parentWidget()) {
      in_table = in_table || qobject_cast<QAbstractItemView*>(up) != nullptr;
    }
    if (control && !in_table && child->isVisibleTo(screen)) controls.push_back(child);
  }
  return controls;
}

class ScreensFitTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ScreensFitTest, EveryScreenFitsA1280By720Window) {
  qt_app();
  QTemporaryDir dir;
  // The window takes references and raw pointers into parts, so parts is declared first and
  // destroyed after the window.
  std::unique_ptr<DesktopParts> parts = prepare_desktop(dir.path().toStdString());
  parts->api_client->install_context(long_named_account(GetParam()));
  ScriptedDialogs dialogs;
  std::vector<MenuEntry> menu = standard_menu();
  add_report_screens(menu, *parts);

  MainApplication window(nullptr,
                         AppServices{*parts->api_client, dialogs, parts->data_dir, parts->database.get(),
                                     parts->report_services.get()},
                         menu);
  // The store-list load must end before anything is measured, or its result could change the
  // labels halfway through the loop.
  wait_for_background_jobs();
  // The maximised state is cleared before resizing so that the requested size is the one in force.
  window.setWindowState(Qt::WindowNoState);
  window.resize(kScreenWidth, kScreenHeight);
  window.show();

  for (int index = 0; index < static_cast<int>(menu.size()); ++index) {
    SCOPED_TRACE(menu[static_cast<size_t>(index)].button_text.toStdString());
    window.show_screen(index);
    settle(window);
    const QSize minimum = window.minimumSizeHint();
    EXPECT_LE(minimum.width(), kScreenWidth);
    EXPECT_LE(minimum.height(), kScreenHeight);
    // A layout that needs more room can push a top-level window past the requested size, so the
    // real size is checked beside the hint.
    EXPECT_EQ(window.width(), kScreenWidth);
    EXPECT_EQ(window.height(), kScreenHeight);

    for (QWidget* control : controls_of(window.current_view())) {
      // The control's place in window coordinates. A button at x 1250 with width 60 would end at
      // pixel 1309, past the last column 1279, and fail.
      const QRect place(control->mapTo(&window, QPoint(0, 0)), control->size());
      EXPECT_TRUE(window.rect().contains(place))
          << control->metaObject()->className() << " \"" << control->property("text").toString().toStdString()
          << "\" at " << place.x() << "," << place.y() << " " << place.width() << "x" << place.height();
    }
  }
}

// Where the window system does not maximise it, the window keeps 1280 × 760 or the screen's size if smaller.
TEST(MainWindowSize, FallbackSizeStaysWithinTheScreen) {
  qt_app();
  QTemporaryDir dir;
  api::ApiClient client;
  client.install_context(long_named_account("1"));
  ScriptedDialogs dialogs;
  MainApplication window(nullptr, AppServices{client, dialogs, dir.path().toStdString()});
  ASSERT_NE(window.screen(), nullptr);
  const QSize screen = window.screen()->availableGeometry().size();
  // boundedTo takes the smaller value of each side: an available area of 1366 × 728 gives 1280 ×
  // 728.
  const QSize expected = QSize(1280, 760).boundedTo(screen);
  EXPECT_EQ(window.width(), expected.width());
  EXPECT_EQ(window.height(), expected.height());
}

INSTANTIATE_TEST_SUITE_P(Accounts, ScreensFitTest, ::testing::Values("2", "1"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           // These names end up in the test names and must be unique, so a third
                           // store type needs a branch of its own here.
                           return info.param == "2" ? "HeadStore" : "BranchStore";
                         });

}  // namespace
}  // namespace tabrix::gui
