// The libcurl transport against a real loopback server: what actually goes over the wire.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>

#include "api/api_client.h"
#include "common/http_server.h"

namespace tabrix::api {
namespace {
using ::testing::HasSubstr;

// Serves a small HTTP service on the loopback address, so the tests can check what the client
// really sends: cookies, header bytes and the login body. SetUp registers the handlers and then
// starts the server; each handler stores its request in requests_ before answering. The login
// answer names this same server as the API domain, which brings the later calls back here. A test
// that needs another area code must set area_code_ before logged_in_client, because the client
// receives it in the login answer.
class LoopbackService : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.server().Post("/ucenter/getToken", [this](const httplib::Request& request, httplib::Response& response) {
      remember(request);
      response.set_header("Set-Cookie", "SESSION=s1; Path=/");
      // base_ is still empty when this handler is registered; it is read at request time, after
      // SetUp has filled it in.
      const Json data = {{"access_token", "tok"},
                         {"kelo_api_domain", base_ + "/"},
                         {"storeId", "S1"},
                         {"storeSysCode", "60001"},
                         {"areaCode", area_code_},
                         {"storeType", "2"}};
      response.set_content(Json{{"code", 0}, {"success", true}, {"data", data}}.dump(), "application/json");
    });
    server_.server().Get("/api/posStore/selectStoreByAddress",
                         [this](const httplib::Request& request, httplib::Response& response) {
                           remember(request);
                           response.set_content(R"({"records":[{"id":"1","storeName":"一号店","storeSysCode":"001"}]})",
                                                "application/json");
                         });
    server_.server().Get("/flaky", [this](const httplib::Request& request, httplib::Response& response) {
      remember(request);
      if (requests_.size() % 2 == 1) {
        response.status = 500;
      } else {
        response.set_content(R"({"records":[{"v":1}]})", "application/json");
      }
    });
    // Port 0 lets the system pick a free port, so base_ can be built only once start has returned
    // the number.
    const int port = server_.start("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    base_ = "http://127.0.0.1:" + std::to_string(port);
  }

  void remember(const httplib::Request& request) {
    // Handlers run on the server's own threads, not on the test's thread, so additions to the list
    // are locked.
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }

  std::unique_ptr<ApiClient> logged_in_client() {
    // The login URL is just the server's root here, yet the login arrives at /ucenter/getToken:
    // the client adds that path itself.
    auto client = std::make_unique<ApiClient>(ServiceSettings{base_, "Y3JlZA==", {}});
    // Pauses are replaced by a function that returns at once, so no test sits through a real wait.
    client->set_pause_function([](std::chrono::milliseconds) {});
    client->login("boss", "密码");
    return client;
  }

  HttpServer server_;
  std::string base_;
  std::string area_code_ = "A1";
  std::mutex mutex_;
  std::vector<httplib::Request> requests_;
};

TEST_F(LoopbackService, LoginAndStoreListCarryCookiesAndEmptyHeaders) {
  auto client = logged_in_client();
  const auto stores = client->fetch_store_list();
  ASSERT_EQ(stores.size(), 1u);
  EXPECT_EQ(stores[0]["storeName"], "一号店");

  ASSERT_EQ(requests_.size(), 2u);
  const httplib::Request& login = requests_[0];
  EXPECT_EQ(Json::parse(login.body)["noMdPassword"], "密码");
  // The configured credential goes out unchanged after "Basic "; the client does not encode it
  // again.
  EXPECT_EQ(login.get_header_value("authorization"), "Basic Y3JlZA==");
  // libcurl can add "Expect: 100-continue" to a POST on its own and then wait for an interim
  // reply, so its absence is checked.
  EXPECT_FALSE(login.has_header("Expect"));

  const httplib::Request& list = requests_[1];
  // The cookie set by the login answer comes back as a bare name and value, without its Path
  // attribute. This needs the same client for both calls.
  EXPECT_EQ(list.get_header_value("Cookie"), "SESSION=s1");
  EXPECT_EQ(list.get_header_value("authorization"), "Bearer tok");
  EXPECT_EQ(list.get_param_value("userName"), "boss");
  EXPECT_EQ(list.get_header_value("referer"), base_ + "/");
}

TEST_F(LoopbackService, ValuesFromTheServiceCannotAddHeaders) {
  area_code_ = "A1\r\nX-Injected: yes";
  auto client = logged_in_client();
  client->fetch_store_list();
  const httplib::Request& list = requests_.back();
  EXPECT_FALSE(list.has_header("X-Injected"));
  // CR and LF become one "?" each, so the rest of the text stays inside the areacode value instead
  // of starting a new header line.
  EXPECT_EQ(list.get_header_value("areacode"), "A1??X-Injected: yes");
}

TEST_F(LoopbackService, LatinOneTravelsAsLatinOneBytes) {
  area_code_ = "café";
  auto client = logged_in_client();
  client->fetch_store_list();
  // In UTF-8 the é takes two bytes, C3 A9; on the wire it must be the single Latin-1 byte E9.
  EXPECT_EQ(requests_.back().get_header_value("areacode"), "caf\xe9");
}

TEST_F(LoopbackService, RetriesAnHttpErrorOverTheWire) {
  auto client = logged_in_client();
  EndpointSpec spec;
  spec.path = "/flaky";
  spec.failure_prefix = "获取失败";
  ::testing::internal::CaptureStdout();
  const PagedResult result = client->fetch_paged(spec, [](int page) { return NameValues{{"page", std::to_string(page)}}; }, 10);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(result.records.size(), 1u);
}

TEST(ClosedPort, IsATransportFailure) {
  HttpServer gone;
  gone.server().Get("/", [](const httplib::Request&, httplib::Response&) {});
  // A port that was just in use and then released gives an address where nothing should be
  // listening.
  const int port = gone.start("127.0.0.1", 0);
  ASSERT_GT(port, 0);
  httplib::Client("127.0.0.1", port).Get("/");  // once it has served, stop() really closes the port
  gone.stop();

  ApiClient client(ServiceSettings{"http://127.0.0.1:" + std::to_string(port), "x", {}});
  try {
    client.login("boss", "pw");
    ADD_FAILURE();
  } catch (const ApiError& error) {
    // Only the prefix is compared, since the text after it depends on the transport's own error.
    EXPECT_THAT(error.what(), HasSubstr("登录请求失败: "));
  }
}

}  // namespace
}  // namespace tabrix::api
