// Store context, transaction ids, header groups, the store list and the service settings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "fake_transport.h"

namespace tabrix::api {
namespace {
using testing::ScriptedClient;
using ::testing::ElementsAre;

// Runs an API client over a scripted transport that answers from a lambda, so URLs, headers and
// error texts can be checked without a network. Tests that need a store install a ready context in
// place of a login, then read the returned value or the recorded requests. error_of turns an
// ApiError into its message and gives "<no error>" when the call returns, so an unexpected success
// shows up as a text mismatch; other exception types pass through and fail the test. The last test
// uses no client and loads settings from a temporary folder.
std::string error_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const ApiError& error) {
    return error.what();
  }
  return "<no error>";
}

TEST(Session, EverythingNeedsALoginFirst) {
  ScriptedClient scripted([](const HttpRequest&) { return HttpResponse{200, "{}"}; });
  ApiClient& client = *scripted.client;
  const std::string expected = "尚未登录，请先进行登录。";
  EXPECT_EQ(error_of([&] { client.auth(); }), expected);
  EXPECT_EQ(error_of([&] { client.switch_store("1", "2", "3"); }), expected);
  EXPECT_EQ(error_of([&] { client.fetch_store_list(); }), expected);
  EXPECT_EQ(error_of([&] { client.request_json(EndpointSpec{}, {}); }), expected);
  // The refusal happens inside the client: none of the four calls above reaches the transport.
  EXPECT_TRUE(scripted.transport->requests().empty());
}

TEST(Session, OnlyAHeadStoreSwitchesOrListsStores) {
  ScriptedClient scripted([](const HttpRequest&) { return HttpResponse{200, "{}"}; });
  AuthContext branch = testing::head_store_context();
  // Store type "1" is what takes away the head-store rights here; the rest of the context stays as
  // the helper built it.
  branch.store_type = "1";
  scripted.client->install_context(branch);
  EXPECT_EQ(error_of([&] { scripted.client->switch_store("9", "900", "九号店"); }), "当前账号不是总店，无法切换店铺。");
  EXPECT_EQ(error_of([&] { scripted.client->fetch_store_list(); }), "当前账号不是总店，无法获取店铺列表。");
  // A refused switch must leave the installed context as it was, so the store is still S1.
  EXPECT_EQ(scripted.client->auth().store_id, "S1");

  scripted.client->install_context(testing::head_store_context());
  scripted.client->switch_store("9", "900", "九号店");
  const AuthContext switched = scripted.client->auth();
  EXPECT_EQ(switched.store_id, "9");
  EXPECT_EQ(switched.store_sys_code, "900");
  EXPECT_EQ(switched.store_name, "九号店");
  // switch_store replaces the id, system code and name; the area code is not among its arguments
  // and carries over from the old context.
  EXPECT_EQ(switched.area_code, "A1");
}

TEST(Session, SafeHeaderValues) {
  // Replacement goes by character, not by byte: each Chinese character takes three UTF-8 bytes but
  // gives one "?". CR, LF, tab and DEL also give one each, and so does a byte that is not valid
  // UTF-8. The result is still UTF-8, as "café" shows.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"60001", "60001"},
      {"总店01", "??01"},
      {"café", "café"},  // Latin-1 stays
      {"a\r\nX-Injected: 1", "a??X-Injected: 1"},
      {"tab\there\x7f", "tab?here?"},
      {std::string("bad\xff", 4), "bad?"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(_safe_header_value(input), expected) << input;
}

TEST(Session, TransactionIdShape) {
  ScriptedClient scripted([](const HttpRequest&) { return HttpResponse{200, "{}"}; });
  // An empty argument falls back to 000000. The scripted clock fixes the milliseconds, while the
  // last part varies between 10000 and 99999, hence a pattern instead of an exact text.
  EXPECT_TRUE(std::regex_match(scripted.client->_build_transaction_id(""),
                               std::regex("keloweb-000000-1700000000123-[1-9][0-9]{4}")));
  EXPECT_TRUE(std::regex_match(scripted.client->_build_transaction_id("总店"),
                               std::regex(R"(keloweb-\?\?-1700000000123-[1-9][0-9]{4})")));
  EXPECT_TRUE(std::regex_match(scripted.client->_build_transaction_id("\r\n"),
                               std::regex(R"(keloweb-\?\?-1700000000123-[1-9][0-9]{4})")));
}

TEST(Session, HeaderGroupsInTheirOrderAndCase) {
  ScriptedClient scripted([](const HttpRequest&) { return HttpResponse{200, "{}"}; });
  AuthContext context = testing::head_store_context();
  // The name mixes characters outside Latin-1 with a line break, so the two operator modes below
  // give different results.
  context.username = "老板\r\nX-Injected: 1";
  context.area_code = "A1\nB";
  scripted.client->install_context(context);

  EndpointSpec standard;
  standard.identity = BrowserIdentity::Chrome147;
  const NameValues plain = scripted.client->build_headers(standard);
  std::vector<std::string> names;
  for (const auto& [name, value] : plain) names.push_back(name);
  EXPECT_THAT(names, ElementsAre("Authorization", "Accept", "Referer", "User-Agent", "sec-ch-ua", "sec-ch-ua-mobile",
                                 "sec-ch-ua-platform", "areaCode", "selectbystoresyscode", "jktranstionid"));
  // The indexes from here on rely on the order checked just above: 0 is the authorization, 4 the
  // browser brand list, 7 the area code.
  EXPECT_EQ(plain[0].second, "Bearer tok123");
  EXPECT_EQ(plain[2].second, "https://api.example.test/");
  EXPECT_EQ(plain[4].second, R"("Google Chrome";v="147", "Not.A/Brand";v="8", "Chromium";v="147")");
  EXPECT_EQ(plain[7].second, "A1?B");

  EndpointSpec everything;
  everything.headers = {true, true, true, true, true};
  const NameValues all = scripted.client->build_headers(everything);
  names.clear();
  for (const auto& [name, value] : all) names.push_back(name);
  // The first ten headers are the same as before but in lower case, and the optional groups follow
  // them, with the operator last.
  EXPECT_THAT(names, ElementsAre("authorization", "accept", "referer", "user-agent", "sec-ch-ua", "sec-ch-ua-mobile",
                                 "sec-ch-ua-platform", "areacode", "selectbystoresyscode", "jktranstionid",
                                 "accept-language", "priority", "sec-fetch-dest", "sec-fetch-mode", "sec-fetch-site",
                                 "userip", "cache-control", "pragma", "operator"));
  // Four question marks: two for the Chinese characters, then one each for CR and LF.
  EXPECT_EQ(all.back().second, "????X-Injected: 1");

  // Even unsanitised operator values lose their line breaks.
  everything.headers.sanitize_operator = false;
  EXPECT_EQ(scripted.client->build_headers(everything).back().second, "老板??X-Injected: 1");
}

TEST(StoreList, PagesUntilAShortPageWithTheBrowserHeaders) {
  int served = 0;
  ScriptedClient scripted(
      [&](const HttpRequest&) {
        // Page one returns ids 10 and 11, which fills the limit of 2. Page two returns id 20
        // alone, and that short page ends the paging after two requests.
        ++served;
        Json records = Json::array();
        for (int i = 0; i < (served == 1 ? 2 : 1); ++i) {
          records.push_back({{"id", std::to_string(served * 10 + i)}, {"storeName", "店"}, {"storeSysCode", "c"}});
        }
        return testing::json_answer({{"records", records}});
      },
      ServiceSettings{"https://login.example.test/ucenter/getToken", "x", {}});
  scripted.client->install_context(testing::head_store_context());

  // The five empty filters still appear in the URL as empty parameters; storeId and userName are
  // not passed here but come from the installed context.
  const auto stores = scripted.client->fetch_store_list("", "", "", "", "", 1, 2);
  ASSERT_EQ(stores.size(), 3u);
  // Pages are joined in the order fetched, so the third store is the first record of page two.
  EXPECT_EQ(stores[2]["id"], "20");
  const auto requests = scripted.transport->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].url,
            "https://api.example.test/api/posStore/selectStoreByAddress?storeName=&provinceName=&cityName=&regionName="
            "&tagName=&storeId=S1&userName=boss&optType=undefined&onlineStore=&page=1&limit=2");
  EXPECT_THAT(requests[1].url, ::testing::HasSubstr("&page=2&limit=2"));
  // The referer is the login URL cut back to its root: the /ucenter/getToken path is dropped and
  // the slash kept.
  EXPECT_EQ(testing::header(requests[0], "referer"), "https://login.example.test/");
  EXPECT_EQ(testing::header(requests[0], "sec-fetch-site"), "same-origin");
  EXPECT_THAT(testing::header(requests[0], "user-agent"), ::testing::HasSubstr("Chrome/142"));
  EXPECT_EQ(requests[0].timeout, std::chrono::seconds(30));
}

TEST(StoreList, FailuresAreNotRetried) {
  struct Case {
    HttpResponse answer;
    std::string expected;
  };
  for (const auto& c : std::vector<Case>{{{500, "{}"}, "获取店铺列表失败: 服务内部出错（HTTP 500）"},
                                         {{200, "not json"}, "店铺列表接口返回非JSON格式，请稍后重试。"}}) {
    ScriptedClient scripted([&](const HttpRequest&) { return c.answer; });
    scripted.client->install_context(testing::head_store_context());
    EXPECT_EQ(error_of([&] { scripted.client->fetch_store_list(); }), c.expected);
    // One request and no recorded pause show that the call gave up at once, without a wait or a
    // second try.
    EXPECT_EQ(scripted.transport->requests().size(), 1u);
    EXPECT_TRUE(scripted.pauses.empty());
  }
  // Odd but harmless answers end the list.
  for (const char* body : {"[1]", R"({"records":"x"})", R"({"code":0})"}) {
    // The three bodies are a list where an object is expected, records of the wrong type, and no
    // records at all. Each must give an empty list without throwing.
    ScriptedClient scripted([&](const HttpRequest&) { return HttpResponse{200, body}; });
    scripted.client->install_context(testing::head_store_context());
    EXPECT_TRUE(scripted.client->fetch_store_list().empty()) << body;
  }
}

TEST(ServiceSettingsFile, ReadsTheKeysAndNamesABrokenFile) {
  // The process id in the folder name keeps test processes running at the same time from sharing a
  // settings file.
  const auto dir = std::filesystem::temp_directory_path() / ("tabrix-settings-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "service.config.json";

  std::filesystem::remove(file);
  // A missing file is not an error: the settings come back empty, yet source_file still tells
  // where the file was looked for.
  const ServiceSettings missing = ServiceSettings::load(dir);
  EXPECT_TRUE(missing.login_url.empty());
  EXPECT_EQ(missing.source_file, file);

  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before load reads it.
  std::ofstream(file) << R"({"loginUrl":"https://login.example.test","clientCredential":"abc"})";
  const ServiceSettings read = ServiceSettings::load(dir);
  EXPECT_EQ(read.login_url, "https://login.example.test");
  EXPECT_EQ(read.client_credential, "abc");

  // This text is well-formed JSON, nested 100000 arrays deep. It must be refused with an ordinary
  // error, as a parser that recurses per level could run out of stack.
  const std::string deep = R"({"loginUrl":"https://login.example.test","x":)" + std::string(100000, '[') +
                           std::string(100000, ']') + "}";
  for (const std::string& broken : {std::string("{not json"), std::string("[]"), std::string(R"({"loginUrl":5})"), deep}) {
    std::ofstream(file, std::ios::trunc) << broken;
    // The message must contain the file's path, whatever the fault: bad syntax, a top-level array,
    // a number for loginUrl or too much nesting. The failure note is cut to 60 characters because
    // the nested case is over 200000 long.
    EXPECT_THAT(error_of([&] { ServiceSettings::load(dir); }), ::testing::HasSubstr(file.string())) << broken.substr(0, 60);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tabrix::api
