// Login window against the stand-in service: both modes, saved file and pre-fill,
// failures, empty fields, and a second click while a login runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <httplib.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "api/api_client.h"
#include "app/credentials/config_manager.h"
#include "app/gui/background_job.h"
#include "app/gui/login_tab.h"
#include "app/gui/login_window.h"
#include "app/gui/main_window.h"
#include "app/gui/scripted_dialogs.h"
#include "common/http_server.h"
#include "qt_test_app.h"
#include "standin/merchant.h"
#include "standin/standin_server.h"

namespace tabrix::gui {
namespace {

using testing::qt_app;

// The stream is not checked: a file that was never written gives the parser no text, and parsing
// nothing throws, which fails the calling test at this point.
Json read_json(const std::filesystem::path& path) {
  std::ifstream file(path);
  return Json::parse(file);
}

// Truncating lets one test write several contents to the same path in turn. The stream is flushed
// and closed on return, so a window opened afterwards reads the full text.
void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::trunc);
  file << text;
}

// Each test gets its own server, client, config and folders, so no saved login or recorded request
// carries over from one test to the next. Windows are locals of the test body and are therefore
// destroyed before the members they work with.
class LoginWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Widgets cannot be created without a QApplication, so it has to exist before a test opens its
    // first window.
    qt_app();
    // The per-user key of the saved password lives under the config home: keep it in the sandbox.
    qputenv("XDG_CONFIG_HOME", QByteArray(home.path().toUtf8()));
    // A fatal failure inside SetUp makes GoogleTest skip the test body, so no test goes on with a
    // null client or config. The login URL is read only after the server has started.
    ASSERT_GT(standin.start(), 0);
    api::ServiceSettings settings;
    settings.login_url = standin.login_url();
    settings.client_credential = standin::kDefaultClientCredential;
    client = std::make_unique<api::ApiClient>(settings);
    // The data folder is new and empty, so the config starts without a file. Tests that check for
    // a missing or a saved file depend on that.
    config = std::make_unique<app::ConfigManager>(config_path());
  }

  std::filesystem::path config_path() const { return std::filesystem::path(data.path().toStdString()) / "user_config.json"; }

  // Each call builds a new window over the same config, client and dialogs. Calling it a second
  // time in a test therefore plays the next start of the program, with the saved file as the
  // source of the pre-filled fields.
  std::unique_ptr<LoginWindow> open_login() {
    auto window = std::make_unique<LoginWindow>(AppServices{*client, dialogs, data.path().toStdString()}, *config);
    // isVisible() is false for every child of a window that is not shown, so the checks on the two
    // field groups need this call.
    window->show();
    return window;
  }

  // Clicks the button and lets the worker and its posted result run.
  void log_in(LoginWindow& window) {
    // click() does nothing on a disabled button. A test that logs in twice therefore also proves
    // that the button is usable again after the first try.
    window.login_button()->click();
    wait_for_background_jobs();
  }

  // Returns one name per login request, repeats included. Comparing the result with a one-element
  // vector thus checks both the name that was sent and that there was exactly one request.
  std::vector<std::string> sent_usernames() const {
    std::vector<std::string> names;
    for (const auto& request : standin.requests_to(standin::kLoginPath)) {
      // A body without a username gives an empty name instead of an exception, so such a request
      // still shows up in the comparison.
      names.push_back(Json::parse(request.body).value("username", ""));
    }
    return names;
  }

  // Members are destroyed in reverse order: dialogs, config and client go first, then the server,
  // and the two temporary folders last. Keep the client declared after the server, so that it is
  // gone before the server is.
  QTemporaryDir data;
  QTemporaryDir home;
  standin::StandinServer standin;
  std::unique_ptr<api::ApiClient> client;
  std::unique_ptr<app::ConfigManager> config;
  ScriptedDialogs dialogs;
};

TEST_F(LoginWindowTest, StartsEmptyInMerchantMode) {
  auto window = open_login();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Velmora - 登录"));
  EXPECT_EQ(window->size(), QSize(400, 470));
  EXPECT_EQ(window->login_mode(), QStringLiteral("merchant"));
  EXPECT_TRUE(window->merchant_group()->isVisible());
  EXPECT_FALSE(window->employee_group()->isVisible());
  EXPECT_TRUE(window->merchant_tab()->is_active());
  EXPECT_TRUE(window->account_edit()->text().isEmpty());
  EXPECT_EQ(window->password_edit()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(window->login_button()->text(), QStringLiteral("登  录"));
}

// Follows one login through the request, the saved file and the next window. The name goes out as
// "vm_branch", without the spaces typed around it, and the password comes back as "Branch@2024",
// also without its outer spaces.
TEST_F(LoginWindowTest, MerchantLoginSendsTrimmedNameSavesAndPrefillsNextStart) {
  {
    auto window = open_login();
    window->account_edit()->setText(QStringLiteral("  vm_branch "));
    window->password_edit()->setText(QStringLiteral(" Branch@2024 "));
    log_in(*window);
    // On failure the status line is printed, because that is where the window reports why a login
    // failed. The fatal check also protects the use of main_window() further down.
    ASSERT_NE(window->main_window(), nullptr) << window->status_label()->text().toStdString();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->status_label()->text().isEmpty());
    EXPECT_EQ(sent_usernames(), std::vector<std::string>{"vm_branch"});
    // A branch account never asks for the store list.
    EXPECT_TRUE(standin.requests_to(standin::kStoreListPath).empty());
    EXPECT_TRUE(window->main_window()->_all_stores_list().empty());

    const Json saved = read_json(config_path());
    EXPECT_EQ(saved["username"], "vm_branch");
    EXPECT_EQ(saved["login_mode"], "merchant");
    // contains() looks at the top level only, while the next check searches the whole dumped text,
    // so it holds wherever in the file the protected entry is placed.
    EXPECT_FALSE(saved.contains("password"));
    EXPECT_NE(saved.dump().find("password_protected"), std::string::npos);
  }
  // The first window is already destroyed here, so the fields can only be filled from what was
  // saved. Getting the password back shows that the protected form can be opened again.
  auto next = open_login();
  EXPECT_EQ(next->login_mode(), QStringLiteral("merchant"));
  EXPECT_EQ(next->account_edit()->text(), QStringLiteral("vm_branch"));
  EXPECT_EQ(next->password_edit()->text(), QStringLiteral("Branch@2024"));
}

TEST_F(LoginWindowTest, EmployeeLoginJoinsMerchantAndNumber) {
  {
    auto window = open_login();
    // Calls clicked() directly, with no mouse event, so the test does not depend on where the tab
    // is drawn.
    window->employee_tab()->clicked();
    ASSERT_EQ(window->login_mode(), QStringLiteral("employee"));
    window->merchant_account_edit()->setText(QStringLiteral("vm_head"));
    window->employee_number_edit()->setText(QStringLiteral("8001"));
    window->employee_password_edit()->setText(QStringLiteral("Staff@8001"));
    QTest::keyClick(window->employee_password_edit(), Qt::Key_Return);  // Enter anywhere logs in
    wait_for_background_jobs();
    ASSERT_NE(window->main_window(), nullptr) << window->status_label()->text().toStdString();
    // The two fields travel as one username joined by a colon: "vm_head" and "8001" become
    // "vm_head:8001". The saved file holds the same joined form, and the next start splits it
    // again.
    EXPECT_EQ(sent_usernames(), std::vector<std::string>{"vm_head:8001"});
    const Json saved = read_json(config_path());
    EXPECT_EQ(saved["username"], "vm_head:8001");
    EXPECT_EQ(saved["login_mode"], "employee");
  }
  auto next = open_login();
  EXPECT_EQ(next->login_mode(), QStringLiteral("employee"));
  EXPECT_TRUE(next->employee_group()->isVisible());
  EXPECT_EQ(next->merchant_account_edit()->text(), QStringLiteral("vm_head"));
  EXPECT_EQ(next->employee_number_edit()->text(), QStringLiteral("8001"));
  EXPECT_EQ(next->employee_password_edit()->text(), QStringLiteral("Staff@8001"));
  // The merchant part is also put into the account field of the other mode, without the number.
  EXPECT_EQ(next->account_edit()->text(), QStringLiteral("vm_head"));
}

TEST_F(LoginWindowTest, HeadStoreLoadsEveryStoreAlsoOneWithoutAName) {
  auto window = open_login();
  window->account_edit()->setText(QString::fromLatin1(standin::kHeadUser));
  window->password_edit()->setText(QString::fromLatin1(standin::kHeadPassword));
  log_in(*window);
  ASSERT_NE(window->main_window(), nullptr) << window->status_label()->text().toStdString();
  wait_for_background_jobs();  // the store list worker
  const auto& stores = window->main_window()->_all_stores_list();
  // "All stores" must mean all of them: the service's list holds one store without a name.
  ASSERT_EQ(stores.size(), standin.merchant().stores().size());
  // A store counts here when the key is missing as well as when its text is empty, since value()
  // then supplies the empty default.
  EXPECT_EQ(std::count_if(stores.begin(), stores.end(),
                          [](const Json& store) { return store.value("storeName", std::string()).empty(); }),
            1);
  // One request is enough for the whole list, and opening the main window does not ask for it
  // twice.
  EXPECT_EQ(standin.requests_to(standin::kStoreListPath).size(), 1u);
}

TEST_F(LoginWindowTest, FailureStaysOnTheStatusLine) {
  auto window = open_login();
  window->account_edit()->setText(QString::fromLatin1(standin::kBranchUser));
  window->password_edit()->setText(QStringLiteral("wrong"));
  log_in(*window);
  EXPECT_EQ(window->main_window(), nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->status_label()->text().startsWith(QStringLiteral("登录失败：")));
  // The line must be longer than its fixed prefix, so some reason has to follow it.
  EXPECT_GT(window->status_label()->text().size(), QStringLiteral("登录失败：").size());
  EXPECT_TRUE(dialogs.shown.empty());
  // A failed login writes nothing, so a wrong password is never offered at the next start.
  EXPECT_FALSE(std::filesystem::exists(config_path()));
  EXPECT_EQ(window->password_edit()->text(), QStringLiteral("wrong"));  // fields keep their contents

  // And the user may try again.
  window->password_edit()->setText(QString::fromLatin1(standin::kBranchPassword));
  log_in(*window);
  EXPECT_NE(window->main_window(), nullptr);
}

TEST_F(LoginWindowTest, EmptyFieldsWarnAndSendNothing) {
  struct Case {
    bool employee;
    QString first, second, third;
    QString warning;
  };
  // Merchant rows use first and second as account and password and leave third empty. Employee
  // rows use all three, as merchant, number and password. Fields holding only spaces count as
  // empty, as in the first, second and fourth rows.
  const Case cases[] = {
      {false, QStringLiteral("  "), QStringLiteral("pw"), {}, QStringLiteral("请输入账号和密码。")},
      {false, QStringLiteral("vm_branch"), QStringLiteral(" "), {}, QStringLiteral("请输入账号和密码。")},
      {true, QStringLiteral("vm_head"), QString(), QStringLiteral("pw"), QStringLiteral("请输入商家账号、员工编号和员工密码。")},
      {true, QStringLiteral(" "), QStringLiteral("8001"), QStringLiteral("pw"), QStringLiteral("请输入商家账号、员工编号和员工密码。")},
  };
  for (const Case& c : cases) {
    auto window = open_login();
    // The dialogs object is shared by all passes, so old entries must go or the count of one below
    // would fail from the second pass on.
    dialogs.shown.clear();
    if (c.employee) {
      window->switch_login_mode(QStringLiteral("employee"));
      window->merchant_account_edit()->setText(c.first);
      window->employee_number_edit()->setText(c.second);
      window->employee_password_edit()->setText(c.third);
    } else {
      window->account_edit()->setText(c.first);
      window->password_edit()->setText(c.second);
    }
    log_in(*window);
    // Fatal, because the lines after it read the first entry.
    ASSERT_EQ(dialogs.shown.size(), 1u) << c.warning.toStdString();
    EXPECT_EQ(dialogs.shown[0].kind, ScriptedDialogs::Kind::Warning);
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("提示"));
    EXPECT_EQ(dialogs.shown[0].text, c.warning);
    EXPECT_TRUE(window->status_label()->text().isEmpty());
  }
  // Checked once after the loop: the server records requests for the whole test, so this covers
  // all four cases.
  EXPECT_TRUE(standin.requests_to(standin::kLoginPath).empty());
}

TEST_F(LoginWindowTest, HiddenGroupKeepsItsFieldsAndOtherModesAreIgnored) {
  auto window = open_login();
  window->account_edit()->setText(QStringLiteral("kept"));
  window->switch_login_mode(QStringLiteral("employee"));
  // "admin" is neither of the two modes, so the call leaves the window in employee mode with the
  // employee tab still active.
  window->switch_login_mode(QStringLiteral("admin"));
  EXPECT_EQ(window->login_mode(), QStringLiteral("employee"));
  EXPECT_TRUE(window->employee_tab()->is_active());
  EXPECT_FALSE(window->merchant_tab()->is_active());
  window->merchant_tab()->clicked();
  EXPECT_EQ(window->account_edit()->text(), QStringLiteral("kept"));
}

TEST_F(LoginWindowTest, SecondClickWhileLoggingInOpensOneWindow) {
  auto window = open_login();
  window->account_edit()->setText(QString::fromLatin1(standin::kBranchUser));
  window->password_edit()->setText(QString::fromLatin1(standin::kBranchPassword));
  window->login_button()->click();
  // The second click and the Enter key follow without a wait, so the result of the first login has
  // not been taken in yet when they arrive. The request count below shows that both were dropped.
  window->login_button()->click();
  QTest::keyClick(window->password_edit(), Qt::Key_Return);
  wait_for_background_jobs();
  ASSERT_NE(window->main_window(), nullptr);
  EXPECT_EQ(standin.requests_to(standin::kLoginPath).size(), 1u);
  window->_on_login();  // after the main window is open: nothing
  wait_for_background_jobs();
  EXPECT_EQ(standin.requests_to(standin::kLoginPath).size(), 1u);
  // The main window is a child of the login window, so a second one would be found here even if
  // main_window() returned only the latest.
  EXPECT_EQ(window->findChildren<MainApplication*>().size(), 1);
}

TEST_F(LoginWindowTest, ClosingTheMainWindowDestroysTheLoginWindow) {
  // Ownership leaves the unique_ptr because closing the main window destroys the login window;
  // keeping the pointer would delete it twice. The QPointer turns null when the object dies, which
  // makes the final check possible.
  QPointer<LoginWindow> window = open_login().release();
  window->account_edit()->setText(QString::fromLatin1(standin::kBranchUser));
  window->password_edit()->setText(QString::fromLatin1(standin::kBranchPassword));
  log_in(*window);
  ASSERT_NE(window->main_window(), nullptr);
  window->main_window()->close();
  // No event loop runs in the test, so deletions put off with deleteLater() have to be carried out
  // by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
}

TEST_F(LoginWindowTest, PrefillReadsEveryFileForm) {
  struct Case {
    const char* file;
    QString mode, account, password;
  };
  const Case cases[] = {
      // Earlier versions: Base64 password; a ":" in a merchant name stays whole.
      {R"({"username": "m01:007", "password": "c2VjcmV0"})", QStringLiteral("merchant"), QStringLiteral("m01:007"),
       QStringLiteral("secret")},
      // encodePassword is used as stored and wins over password.
      {R"({"username": "u1", "password": "c2VjcmV0", "encodePassword": "plain", "login_mode": "boss"})",
       QStringLiteral("merchant"), QStringLiteral("u1"), QStringLiteral("plain")},
      // Unreadable files count as none.
      {"{not json", QStringLiteral("merchant"), QString(), QString()},
      {R"({"username": "u2", "password_protected": "bm90IHNlYWxlZA=="})", QStringLiteral("merchant"), QString(),
       QString()},
  };
  for (const Case& c : cases) {
    // Every pass overwrites the same file while the ConfigManager stays the same, so each new
    // window has to read the file afresh.
    write_text(config_path(), c.file);
    auto window = open_login();
    // Without a login_mode, or with an unknown one such as "boss", the window falls back to
    // merchant mode.
    EXPECT_EQ(window->login_mode(), c.mode) << c.file;
    // In the last case the file does name "u2", yet the account stays empty: a password that
    // cannot be opened discards the whole saved login, not just the password.
    EXPECT_EQ(window->account_edit()->text(), c.account) << c.file;
    EXPECT_EQ(window->password_edit()->text(), c.password) << c.file;
  }
}

// The answer is valid JSON in a successful response but has the wrong shape, an array. The window
// must treat it like any refused login and not open the main window.
TEST(LoginAnswer, NonObjectAnswerIsAFailureOnTheStatusLine) {
  qt_app();
  HttpServer server;  // declared first: the client closes its connection before the server stops
  server.server().Post("/ucenter/getToken", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("[1, 2, 3]", "application/json");
  });
  // Port 0 lets the system choose a free port, so the URL can only be put together after the
  // start. The handler is registered before that.
  const int port = server.start("127.0.0.1", 0);
  ASSERT_GT(port, 0);
  api::ServiceSettings settings;
  settings.login_url = "http://127.0.0.1:" + std::to_string(port) + "/ucenter/getToken";
  settings.client_credential = "x";
  api::ApiClient client(settings);
  QTemporaryDir data;
  app::ConfigManager config(std::filesystem::path(data.path().toStdString()) / "user_config.json");
  ScriptedDialogs dialogs;
  // Declared last and so destroyed first, before the config, dialogs and client it was given.
  LoginWindow window(AppServices{client, dialogs, data.path().toStdString()}, config);
  window.account_edit()->setText(QStringLiteral("a"));
  window.password_edit()->setText(QStringLiteral("b"));
  window.login_button()->click();
  wait_for_background_jobs();
  EXPECT_EQ(window.main_window(), nullptr);
  EXPECT_TRUE(window.status_label()->text().startsWith(QStringLiteral("登录失败：")));
}

}  // namespace
}  // namespace tabrix::gui
