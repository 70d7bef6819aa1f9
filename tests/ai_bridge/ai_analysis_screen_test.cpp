// The AI analysis page offscreen: its texts, starting, watching and stopping a real bridge
// process, other programs left alone, and the bulk download with one failing report.
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "ai_bridge/ui/ai_analysis_frame.h"
#include "ai_bridge/ui/ai_analysis_texts.h"
#include "app/gui/background_job.h"
#include "app/gui/query_bar.h"
#include "app/gui/scripted_dialogs.h"
#include "app/qt_test_app.h"
#include "child_process.h"
#include "process_waits.h"
#include "reports/catalog/bulk_download.h"
#include "reports/catalog/report_catalog.h"
#include "standin/merchant.h"
#include "standin/standin_server.h"
#include "store/temp_dir.h"

namespace tabrix::bridge::ui {
namespace {
namespace fs = std::filesystem;
using gui::ScriptedDialogs;

class AiAnalysisScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gui::testing::qt_app();
    // A failed ASSERT here ends SetUp and skips the test body, but GoogleTest still runs TearDown,
    // so TearDown has to cope with members that were not filled in yet.
    ASSERT_GT(standin_.start(0), 0);
    api::ServiceSettings settings;
    settings.login_url = standin_.login_url();
    settings.client_credential = standin::kDefaultClientCredential;
    client_ = std::make_unique<api::ApiClient>(settings);
    // Pauses the client asks for return at once, so they cost the tests no real time.
    client_->set_pause_function([](std::chrono::milliseconds) {});
    client_->login(standin::kBranchUser, standin::kBranchPassword);
    database_ = reports::open_report_database(dir_.path() / "sales_data.sqlite");
    services_ = reports::create_report_services(*client_, *database_);

    // The bridge program finds its data folder beside itself: a copy of the probe program.
    exe_ = dir_.path() / "tabrix";
    // /proc/self/exe links to the running test binary, so bridge_probe is expected in the same
    // build folder as the tests.
    fs::copy_file(fs::read_symlink("/proc/self/exe").parent_path() / "bridge_probe", exe_);
    data_dir_ = dir_.path() / "Tabrix";
    port_ = testing::free_port();
    // The file carries port_ to the page and the bridge alike, so it has to be written before
    // make() and before a bridge starts.
    dir_.write("Tabrix/ai_bridge/bridge.config.json",
               Json{{"port", port_}, {"win10DownloadUrl", "https://example.com/tabrix-win10.zip"}}.dump());
  }
  // Takes things down from the top: the page, then the jobs it left behind, then any bridge, and
  // last the client, database and server those jobs could still be using.
  void TearDown() override {
    delete screen_;
    gui::wait_for_background_jobs();
    // Nothing of ours keeps running after a test.
    std::unique_ptr<LaunchedBridge> none;
    // With no handle to a launched process, the stop has only the pid file and the port to go by.
    // exe_ lies in this test's temp folder, so its path differs from that of any other bridge on
    // the machine.
    StopSeams seams;
    seams.executable = exe_;
    seams.bridge_answers = [] { return false; };
    seams.pause = [](std::chrono::milliseconds) {};
    stop_bridges(none, bridge_dir(data_dir_) / "bridge.pid", port_, seams);
    // The client's kept-alive connection would hold the stand-in's stop.
    services_ = {};
    // The services were created from *database_ and *client_, so they are emptied before either is
    // destroyed.
    database_.reset();
    client_.reset();
    standin_.stop();
  }
  // Builds the page with its outside world replaced by seams. The page belongs to the fixture
  // through screen_ and TearDown deletes it; a test that calls this twice must delete the first
  // page itself, because the pointer is overwritten.
  AiAnalysisFrame* make(bool supported = true, QStringList missing_components = {}) {
    AiAnalysisSeams seams;
    seams.supported = supported;
    // The list is captured by value because the page calls this after make() has returned.
    seams.missing_components = [missing_components] { return missing_components; };
    seams.unsupported_reason = QStringLiteral("缺少依赖包：cpp-httplib");
    seams.executable = exe_;
    seams.data_dir = data_dir_;
    // A fixed today gives the default range 2024-06-01 to 2024-06-30 and keeps the date limits in
    // the tests from moving with the calendar.
    seams.today = [] { return QDate(2024, 6, 30); };
    // The start-up watch waits for the bridge's start-up line instead of a fixed time.
    const fs::path log = bridge_dir(data_dir_) / "bridge.last.log";
    // A pause of exactly 250 ms is taken for the start-up watch and waits up to 20 seconds for the
    // log line; a pause of any other length returns at once. If the page's interval changes, this
    // number has to change with it.
    seams.pause = [log](std::chrono::milliseconds gap) {
      if (gap == std::chrono::milliseconds(250)) testing::wait_for_file_text(log, "[velmora-report-ai] MCP", std::chrono::seconds(20));
    };
    // desktop_opens_ is read at each call, so a test may set it before or after make(). The
    // address is recorded even when the opening is reported as failed.
    seams.open_url = [this](const QUrl& url) {
      opened_.push_back(url);
      return desktop_opens_;
    };
    // Without the periodic watch the label's first text can be checked, and a test asks for a
    // fresh status itself with _refresh_bridge_status().
    seams.watch_status = false;
    screen_ = new AiAnalysisFrame(nullptr, &services_, *client_, nullptr, std::move(seams));
    screen_->set_dialogs(&dialogs_);
    screen_->build();
    return screen_;
  }
  // Gives an empty string when no dialog was shown, so a comparison fails with a message instead
  // of reading through a null pointer.
  QString last_text() const { return dialogs_.last() ? dialogs_.last()->text : QString(); }
  std::string mcp_address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/mcp"; }

  testing::TempDir dir_;
  standin::StandinServer standin_;
  std::unique_ptr<api::ApiClient> client_;
  std::unique_ptr<store::DatabaseManager> database_;
  reports::ReportServices services_;
  fs::path exe_, data_dir_;
  int port_ = 0;
  ScriptedDialogs dialogs_;
  std::vector<QUrl> opened_;
  bool desktop_opens_ = true;  // false: no file manager or browser takes the address
  // Owned by the fixture: set by make() and deleted in TearDown.
  AiAnalysisFrame* screen_ = nullptr;
};

TEST_F(AiAnalysisScreenTest, SupportedPageTextsAndConnector) {
  AiAnalysisFrame* screen = make();
  EXPECT_EQ(screen->menu_name(), "AI数据分析");
  EXPECT_EQ(screen->bridge_status_label()->text(), "桥状态：检测中…");
  EXPECT_EQ(screen->status_line()->text(), "就绪");
  // The range runs from the first day of the seam's month to the seam's today.
  EXPECT_EQ(screen->start_entry()->text(), "2024-06-01");
  EXPECT_EQ(screen->end_entry()->text(), "2024-06-30");
  EXPECT_TRUE(screen->guide()->toPlainText().contains(QString::fromStdString("   · URL：" + mcp_address())));

  screen->copy_button()->click();
  const QString expected = QString::fromStdString(
      "【豆包自定义连接器 · HTTP】\n传输类型: HTTP\nURL: " + mcp_address() +
      "\nAuthorization: Bearer 5170\nHealth: http://127.0.0.1:" + std::to_string(port_) +
      "/health\nTransport: streamable-http\n\n使用前请先在本页「启动 MCP 桥」。\n保存后若提示失败：到连接器列表点「重新启动」。\n");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
  EXPECT_EQ(screen->status_line()->text(), "已复制豆包连接参数到剪贴板");
  EXPECT_EQ(dialogs_.last()->title, "已复制");

  // Only an https address of the settings is opened.
  screen->_open_download_url();
  // ASSERT rather than EXPECT, because the next line would read past the end of an empty vector.
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0].toString(), "https://example.com/tabrix-win10.zip");
  dir_.write("Tabrix/ai_bridge/bridge.config.json", Json{{"port", port_}, {"win10DownloadUrl", "file:///bin/sh"}}.dump());
  // The page is rebuilt so that it starts from the rewritten settings. The old one is deleted
  // first, since make() overwrites the only pointer to it.
  delete screen_;
  screen = make();
  screen->_open_download_url();
  EXPECT_EQ(opened_.size(), 1u);
  EXPECT_EQ(dialogs_.last()->kind, ScriptedDialogs::Kind::Error);

  // The shipped files are missing in this data folder: both buttons say where they looked.
  screen->_open_prototype();
  EXPECT_TRUE(last_text().startsWith("未找到原型文件：\n"));
  // Writing the file also creates the skill folder, so the next call has something to open.
  dir_.write("Tabrix/skills/velmora-report-ai/SKILL.md", "x");
  screen->_open_skill_dir();
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_TRUE(opened_[1].isLocalFile());
}

TEST_F(AiAnalysisScreenTest, ASkillFolderNoFileManagerOpensIsShownWithItsPathToCopy) {
  const fs::path folder = dir_.write("Tabrix/skills/velmora-report-ai/SKILL.md", "x").parent_path();
  // The open_url seam now answers false, which leads the page to ask whether to copy the path
  // instead.
  desktop_opens_ = false;
  AiAnalysisFrame* screen = make();
  const QString path = QString::fromStdString(folder.string());

  screen->_open_skill_dir();  // answered No: nothing is copied
  ASSERT_NE(dialogs_.last(), nullptr);
  EXPECT_EQ(dialogs_.last()->kind, ScriptedDialogs::Kind::YesNo);
  EXPECT_TRUE(dialogs_.last()->text.contains(path));
  EXPECT_EQ(screen->status_line()->text(), QStringLiteral("技能目录：") + path);

  // The clipboard is shared by the whole test program, so it is emptied to make sure the path
  // found below comes from this Yes.
  QGuiApplication::clipboard()->clear();
  // The answer is queued before the call because the question is asked and answered inside it.
  dialogs_.answers.push_back(gui::Answer::Yes);
  screen->_open_skill_dir();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), path);
  EXPECT_EQ(dialogs_.last()->title, "已复制");
}

TEST_F(AiAnalysisScreenTest, UnsupportedModeStillDownloadsButCannotStartTheBridge) {
  AiAnalysisFrame* screen = make(/*supported=*/false);
  EXPECT_EQ(screen->bridge_status_label()->text(), "不支持：缺少依赖包：cpp-httplib");
  EXPECT_FALSE(screen->start_button()->isEnabled());
  EXPECT_FALSE(screen->copy_button()->isEnabled());
  EXPECT_TRUE(screen->download_button()->isEnabled());
  EXPECT_EQ(screen->status_line()->text(), "就绪（本机 MCP 不可用，可下载 Win10 版）");
  // Called directly because click() does nothing on a disabled button; the method has to refuse by
  // itself.
  screen->_start_bridge();
  EXPECT_EQ(dialogs_.last()->title, "本系统不支持");
  EXPECT_EQ(screen->launched_bridge(), nullptr);
}

TEST_F(AiAnalysisScreenTest, MissingBridgeComponentsAreNamedAndNothingIsStarted) {
  AiAnalysisFrame* screen = make(/*supported=*/true, {QStringLiteral("cpp-httplib"), QStringLiteral("OpenSSL")});
  screen->start_button()->click();
  // The missing parts are reported once the background work is done, so the dialog is checked only
  // after this wait.
  gui::wait_for_background_jobs();
  ASSERT_NE(dialogs_.last(), nullptr);
  EXPECT_EQ(dialogs_.last()->kind, ScriptedDialogs::Kind::Error);
  EXPECT_EQ(dialogs_.last()->title, "缺少依赖");
  EXPECT_TRUE(last_text().contains(QStringLiteral("cpp-httplib、OpenSSL"))) << last_text().toStdString();
  EXPECT_EQ(screen->launched_bridge(), nullptr);
  EXPECT_FALSE(fs::exists(bridge_dir(data_dir_) / "bridge.pid"));
}

TEST_F(AiAnalysisScreenTest, StartWatchSecondStartAndStopOfARealBridge) {
  AiAnalysisFrame* screen = make();
  // The first probe runs off the UI thread; the buttons rest until it has answered.
  screen->start_button()->click();
  EXPECT_FALSE(screen->start_button()->isEnabled());
  EXPECT_FALSE(screen->stop_button()->isEnabled());
  // The first wait brings the probe's answer, and with it the launch; the second wait, further
  // down, covers the start-up watch that ends in the "已启动" dialog.
  gui::wait_for_background_jobs();
  EXPECT_TRUE(screen->start_button()->isEnabled());
  ASSERT_NE(screen->launched_bridge(), nullptr) << last_text().toStdString();
  // Kept to compare with the pid file, with the process after the second start, and with the
  // numbers in the stop messages.
  const pid_t pid = screen->launched_bridge()->pid();
  EXPECT_EQ(read_pid_file(bridge_dir(data_dir_) / "bridge.pid"), pid);
  gui::wait_for_background_jobs();
  ASSERT_EQ(dialogs_.last()->title, "已启动") << last_text().toStdString();
  EXPECT_EQ(screen->status_line()->text(), "MCP 桥已启动");

  screen->_refresh_bridge_status();
  gui::wait_for_background_jobs();
  EXPECT_EQ(screen->bridge_status_label()->text(), QString::fromStdString("桥状态：运行中  ·  " + mcp_address()));

  // A second start finds the running bridge and launches nothing.
  screen->start_button()->click();
  gui::wait_for_background_jobs();
  EXPECT_EQ(dialogs_.last()->title, "提示");
  EXPECT_EQ(last_text(), QString::fromStdString("MCP 桥已在运行：\n" + mcp_address()));
  // The same pid shows that the second start neither replaced nor doubled the process.
  EXPECT_EQ(screen->launched_bridge()->pid(), pid);

  // Ending the bridge waits for it, off the UI thread: a second click meanwhile does nothing.
  const size_t dialogs_before_stop = dialogs_.shown.size();
  screen->stop_button()->click();
  EXPECT_FALSE(screen->stop_button()->isEnabled());
  // The button is disabled by now and would swallow a click, so the method is called directly to
  // reach its own guard. Exactly one new dialog afterwards shows that this second call did
  // nothing.
  screen->_stop_bridge();
  gui::wait_for_background_jobs();
  EXPECT_TRUE(screen->stop_button()->isEnabled());
  EXPECT_EQ(dialogs_.shown.size(), dialogs_before_stop + 1);
  EXPECT_EQ(dialogs_.last()->title, "已停止");
  EXPECT_EQ(last_text(), QStringLiteral("已结束 MCP 桥进程：\n%1").arg(pid));
  EXPECT_EQ(screen->status_line()->text(), QStringLiteral("已停止 MCP 桥（PID %1）").arg(pid));
  EXPECT_EQ(screen->bridge_status_label()->text(), "桥状态：未运行");
  EXPECT_FALSE(fs::exists(bridge_dir(data_dir_) / "bridge.pid"));

  // Stopping again with nothing running has to report a free port, not an error.
  screen->stop_button()->click();
  gui::wait_for_background_jobs();
  EXPECT_EQ(last_text(), "未发现运行中的 MCP 桥（端口空闲）。");
  EXPECT_EQ(screen->status_line()->text(), "MCP 桥未在运行");
  EXPECT_FALSE(fs::exists(bridge_dir(data_dir_) / "bridge.pid"));
}

TEST_F(AiAnalysisScreenTest, StopLeavesAnUnrelatedProgramNamedInAStalePidFileAlone) {
  testing::ChildProcess unrelated("/bin/sleep", {"30"});
  // The pid file now names a live process that is not a bridge, as happens when a pid is reused
  // after a bridge has died.
  write_pid_file(bridge_dir(data_dir_) / "bridge.pid", unrelated.pid());
  AiAnalysisFrame* screen = make();
  screen->stop_button()->click();
  gui::wait_for_background_jobs();
  EXPECT_EQ(dialogs_.last()->kind, ScriptedDialogs::Kind::Warning);
  EXPECT_TRUE(last_text().contains(QStringLiteral("PID %1（sleep）").arg(unrelated.pid()))) << last_text().toStdString();
  // A wait of zero milliseconds only asks whether the process has ended; false means it is still
  // running. The stale pid file is removed all the same.
  EXPECT_FALSE(unrelated.wait_exit(std::chrono::milliseconds(0)));
  EXPECT_FALSE(fs::exists(bridge_dir(data_dir_) / "bridge.pid"));
}

TEST_F(AiAnalysisScreenTest, DateChecksComeBeforeAnyQuestion) {
  AiAnalysisFrame* screen = make();
  struct Case {
    QString start, end, title, text;
  };
  // Each range breaks a different rule: a one-digit month, a start after the end, and an end one
  // day past today. The last also spans 122 days, yet shows one dialog, so the check against today
  // comes before the question about length.
  for (const Case& c : {Case{"2024-6-01", "2024-06-30", "错误", "日期格式请用 yyyy-mm-dd。"},
                        Case{"2024-06-30", "2024-06-01", "提示", "开始日期不能晚于结束日期。"},
                        Case{"2024-03-01", "2024-07-01", "提示", "结束日期不能大于今天（2024-06-30）。"}}) {
    // Emptied for each case, so a size of 1 means this click showed one message and asked nothing
    // further.
    dialogs_.shown.clear();
    screen->start_entry()->setText(c.start);
    screen->end_entry()->setText(c.end);
    screen->download_button()->click();
    ASSERT_EQ(dialogs_.shown.size(), 1u) << c.text.toStdString();
    EXPECT_EQ(dialogs_.last()->title, c.title);
    EXPECT_EQ(last_text(), c.text);
  }
  // 92 days need no confirmation of the length; 93 do (answered No here).
  dialogs_.shown.clear();
  screen->start_entry()->setText("2024-03-30");  // 92 days before 2024-06-30
  screen->end_entry()->setText("2024-06-30");
  screen->download_button()->click();
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.last()->title, "确认下载");
  dialogs_.shown.clear();
  // One day earlier makes it 93 days, since the end entry still holds 2024-06-30. The title "确认"
  // marks the question about length, and answering No ends there without the "确认下载" dialog.
  screen->start_entry()->setText("2024-03-29");
  screen->download_button()->click();
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.last()->title, "确认");
  EXPECT_TRUE(standin_.requests_to(standin::kCategoryPath).empty());
}

TEST_F(AiAnalysisScreenTest, BulkDownloadReportsTheOneFailingReport) {
  std::vector<std::string> labels;
  // The count comes from the job list itself, so the expected texts stay right when a report is
  // added to the catalog.
  for (const auto& job : reports::bulk_download_jobs(services_)) labels.push_back(job.label);
  const std::size_t n = labels.size();
  // One report's address answers with a business error, so exactly one job should fail, and its
  // message has to reach the final dialog.
  standin_.add_fault(standin::kStoreProfitPath, {.kind = standin::FaultKind::BusinessError, .msg = "店铺毛利维护中"});
  AiAnalysisFrame* screen = make();
  screen->start_entry()->setText("2024-05-01");
  screen->end_entry()->setText("2024-05-02");
  dialogs_.answers.push_back(gui::Answer::Yes);
  screen->download_button()->click();
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  const QString own_store = QString::fromStdString(client_->auth().store_name);
  // The member call binds tighter than +, so arg(n) fills only the last literal and a percent sign
  // in the store name is left as it is.
  EXPECT_EQ(dialogs_.last()->text, QStringLiteral("将按「下载缺失」为以下范围补齐全部菜单数据：\n\n店铺：") + own_store +
                                       QStringLiteral("\n日期：2024-05-01 ～ 2024-05-02\n菜单：%1 类\n\n已缓存日期会跳过；"
                                                      "可能需要较长时间，是否继续？")
                                           .arg(n));
  // The click returns while the download runs in the background, so the busy state can be seen
  // only before the wait below.
  EXPECT_TRUE(screen->bulk_download_running());
  EXPECT_FALSE(screen->download_button()->isEnabled());
  gui::wait_for_background_jobs();

  EXPECT_FALSE(screen->bulk_download_running());
  EXPECT_TRUE(screen->download_button()->isEnabled());
  // With 10 jobs, for example, this reads "成功 9，失败 1".
  EXPECT_EQ(screen->status_line()->text(), QStringLiteral("全部下载结束：成功 %1，失败 1").arg(n - 1));
  EXPECT_EQ(dialogs_.last()->title, "部分失败");
  EXPECT_TRUE(last_text().startsWith(QStringLiteral("成功 %1 / %2\n失败 1：\n\n店铺毛利统计：").arg(n - 1).arg(n)))
      << last_text().toStdString();
  EXPECT_TRUE(last_text().contains("店铺毛利维护中"));
  EXPECT_FALSE(standin_.requests_to(standin::kItemFlowPath).empty());  // the reports after it still ran
}

}  // namespace
}  // namespace tabrix::bridge::ui
