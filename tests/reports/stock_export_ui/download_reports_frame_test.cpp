// The 下载报表 screen offscreen, in the main window, against the stand-in: the stock card for a
// head store and a branch, the export with its final boxes, failed stores, unwritable folders.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include "app/gui/background_job.h"
#include "app/gui/main_window.h"
#include "app/gui/scripted_dialogs.h"
#include "app/qt_test_app.h"
#include "reports/stock_export/stock_endpoint.h"
#include "reports/stock_export/ui/download_reports_frame.h"
#include "standin/calendar.h"
#include "standin/standin_server.h"
#include "reports/stock_export/stock_standin.h"

namespace tabrix::reports::stock_export {
namespace {

using gui::ScriptedDialogs;
using ::testing::HasSubstr;

class DownloadReportsFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs its application object before a widget is created.
    gui::testing::qt_app();
    ASSERT_TRUE(testing::start_stock_standin(standin));
    client = testing::standin_client(standin);
  }
  // The window was built on the client and the dialogs, so it is taken down while both still
  // exist.
  void TearDown() override { main.reset(); }

  void open(const char* user, const char* password) {
    // The login comes before the window, because what the window loads and shows depends on the
    // account.
    client->login(user, password);
    std::vector<gui::MenuEntry> menu = gui::standard_menu();
    // Sets how the 下载报表 menu entry builds its screen; the entry must be changed before the menu is
    // handed to the window.
    gui::set_screen_factory(menu, QStringLiteral("下载报表"), [](QWidget* host, gui::MainApplication& app) {
      return new DownloadReportsFrame(host, app.api_client(), &app);
    });
    main = std::make_unique<gui::MainApplication>(nullptr, gui::AppServices{*client, dialogs, folder.path().toStdString()},
                                                  menu);
    gui::wait_for_background_jobs();  // the head store's list
    main->_show_download_reports_frame();
    // The cast gives null if the menu opened some other screen, which the next check reports.
    screen = dynamic_cast<DownloadReportsFrame*>(main->current_view());
    ASSERT_NE(screen, nullptr);
  }
  void export_to(const QString& target) {
    // Queued first, because the click asks for the folder at once and would otherwise count as
    // cancelled.
    dialogs.paths.push_back(target);
    screen->export_button()->click();
    // Checked before waiting: the button must be disabled as soon as the click returns, while the
    // job is still pending.
    EXPECT_FALSE(screen->export_button()->isEnabled()) << "one export at a time";
    gui::wait_for_background_jobs();
  }
  std::vector<std::filesystem::path> files_in(const QString& target) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(target.toStdString())) files.push_back(entry.path());
    return files;
  }
  long long lines_of(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Each line ends in a line feed, and one is taken off for the heading: a heading and three
    // records give 4 - 1 = 3.
    return std::count(bytes.begin(), bytes.end(), '\n') - 1;
  }

  standin::StandinServer standin;
  std::unique_ptr<api::ApiClient> client;
  ScriptedDialogs dialogs;
  QTemporaryDir folder;
  std::unique_ptr<gui::MainApplication> main;
  // Set by open() and not owned here; it must not be used once main is reset.
  DownloadReportsFrame* screen = nullptr;
};

TEST_F(DownloadReportsFrameTest, HeadStoreExportsTheChosenStoresIntoOneFile) {
  open(standin::kHeadUser, standin::kHeadPassword);
  EXPECT_EQ(main->page_title_label()->text(), "下载报表");
  const auto cards = screen->findChildren<QGroupBox*>();
  ASSERT_EQ(cards.size(), 1);
  EXPECT_EQ(cards.front()->title(), "导出门店商品库存");
  EXPECT_TRUE(screen->exclude_zero_box()->isChecked());
  EXPECT_EQ(screen->stock_status()->text(), "");
  ASSERT_NE(screen->store_display_field(), nullptr);

  // Nothing picked: the account's own store.
  const QString target = folder.path() + "/out";
  // The export does not create a missing folder, so the test makes it.
  QDir().mkpath(target);
  export_to(target);
  auto files = files_in(target);
  ASSERT_EQ(files.size(), 1u);
  // The name ends in a date and time that change with each run, so only its shape is checked.
  EXPECT_THAT(files.front().filename().string(), ::testing::MatchesRegex("门店商品库存_合并_[0-9]{8}_[0-9]{6}\\.csv"));
  const long long own_lines = lines_of(files.front());
  // The count shown to the user must equal the lines really written, heading left out.
  EXPECT_EQ(screen->stock_status()->text(), QStringLiteral("已合并导出 1 个门店，共 %1 条记录。").arg(own_lines));
  ASSERT_NE(dialogs.last(), nullptr);
  EXPECT_EQ(dialogs.last()->kind, ScriptedDialogs::Kind::Information);
  EXPECT_EQ(dialogs.last()->title, "导出完成");
  EXPECT_EQ(dialogs.last()->text, QStringLiteral("已保存到：%1\n共 %2 条记录（1 个门店合并）。")
                                      .arg(QString::fromStdString(files.front().string()))
                                      .arg(own_lines));
  EXPECT_TRUE(screen->export_button()->isEnabled());

  // Three picked stores, zero stock included.
  std::filesystem::remove(files.front());
  const auto& stores = standin.merchant().stores();
  // The first value is false for a picked list; true, as in the next test, takes all stores. The
  // ids are out of list order on purpose of the order check below.
  dialogs.store_choices.push_back(gui::StoreChoice{false, {stores[3].id, stores[1].id, stores[2].id}});
  screen->store_picker_button()->click();
  EXPECT_EQ(screen->store_display_field()->text(), "已选3家店铺");
  screen->exclude_zero_box()->setChecked(false);
  // Drops the first export's requests, which were sent with the zero stock box still ticked.
  standin.clear_requests();
  export_to(target);
  files = files_in(target);
  // The earlier file was removed above, so the one found here is the new export.
  ASSERT_EQ(files.size(), 1u);
  std::vector<std::string> asked;
  for (const auto& request : standin.requests_to(kStockPath)) {
    EXPECT_EQ(request.param("stock"), "false");
    EXPECT_EQ(request.param("limit"), "1000");
    // Pages of one store follow each other, so repeats in a row are folded: requests for 3, 3, 1,
    // 2, 2 become 3, 1, 2. A store asked for again later, or pages of two stores mixed together,
    // would add entries and fail the comparison below.
    if (asked.empty() || asked.back() != request.param("storeIds")) asked.push_back(request.param("storeIds"));
  }
  EXPECT_EQ(asked, (std::vector<std::string>{stores[3].id, stores[1].id, stores[2].id}));
  EXPECT_THAT(screen->stock_status()->text().toStdString(), HasSubstr("已合并导出 3 个门店"));
}

TEST_F(DownloadReportsFrameTest, FailedStoresAreListedTenAtMostWithTheirCount) {
  open(standin::kHeadUser, standin::kHeadPassword);
  const auto& stores = standin.merchant().stores();
  // Starts at 1 so that stores[0] still succeeds; a partly failed export needs at least one store
  // that works.
  for (std::size_t i = 1; i <= 12; ++i)
    standin.add_fault(kStockPath, {.kind = standin::FaultKind::BusinessError, .code = 401, .msg = "登录已过期",
                                   .when = {{"storeIds", stores[i].id}}});
  dialogs.store_choices.push_back(gui::StoreChoice{true, {}});
  screen->store_picker_button()->click();
  export_to(folder.path());

  // The status line only says that part of the export failed; the names and counts are in the
  // warning box.
  EXPECT_EQ(screen->stock_status()->text(), "部分导出失败");
  ASSERT_NE(dialogs.last(), nullptr);
  EXPECT_EQ(dialogs.last()->kind, ScriptedDialogs::Kind::Warning);
  EXPECT_EQ(dialogs.last()->title, "导出完成");
  // Fourteen lines are expected: the result line, an empty line, the heading for failed stores,
  // ten stores and the closing count.
  const QStringList lines = dialogs.last()->text.split('\n');
  // The store list holds every store, the one without a name too: 12 failing, the head store exported.
  ASSERT_EQ(lines.size(), 3 + 10 + 1);
  EXPECT_THAT(lines[0].toStdString(), ::testing::StartsWith("已合并导出 1 个门店，共 "));
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "失败门店：");
  EXPECT_EQ(lines[3], QString::fromStdString(stores[1].name + ": 登录已过期"));
  // The closing line gives all 12 failures, not the two left out of the list.
  EXPECT_EQ(lines.back(), "…等 12 项");
  EXPECT_TRUE(screen->export_button()->isEnabled());
}

TEST_F(DownloadReportsFrameTest, BranchExportsItsOwnStoreAndSurvivesAnUnwritableFolder) {
  open(standin::kBranchUser, standin::kBranchPassword);
  // A branch has no store choice, so the field is absent and not merely empty.
  EXPECT_EQ(screen->store_display_field(), nullptr);
  const auto& own = standin.merchant().stores()[2];
  // The store is shown in a plain label, so all labels are searched for the name followed by the
  // code in brackets.
  bool named = false;
  for (const auto* label : screen->findChildren<QLabel*>())
    named = named || label->text() == QString::fromStdString(own.name + " (" + own.sys_code + ")");
  EXPECT_TRUE(named);

  // A cancelled folder choice does nothing.
  screen->export_button()->click();
  EXPECT_TRUE(screen->export_button()->isEnabled());
  EXPECT_EQ(standin.requests_to(kStockPath).size(), 0u);

  // The folder does not exist, so the file cannot be opened.
  export_to(folder.path() + "/missing");
  EXPECT_TRUE(screen->export_button()->isEnabled());
  ASSERT_NE(dialogs.last(), nullptr);
  EXPECT_EQ(dialogs.last()->kind, ScriptedDialogs::Kind::Error);
  EXPECT_THAT(dialogs.last()->text.toStdString(), ::testing::StartsWith("导出失败：无法写入文件"));
  // The same message stays on the screen after the box is closed.
  EXPECT_EQ(screen->stock_status()->text(), dialogs.last()->text);
  // A failed export must not leave a newly made folder behind.
  EXPECT_FALSE(std::filesystem::exists((folder.path() + "/missing").toStdString()));
  for (const auto& request : standin.requests_to(kStockPath)) EXPECT_EQ(request.param("storeIds"), own.id);
}

}  // namespace
}  // namespace tabrix::reports::stock_export
