/*
 * Checks login from the request sent, through the reading of the answer, to the error texts. Each
 * test scripts the service's answer, calls login on a ScriptedClient, then inspects the recorded
 * request, the returned AuthContext or the ApiError. A successful login also becomes the client's
 * current context, while a failed one must leave the earlier context in place.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "api/codec.h"
#include "fake_transport.h"

namespace tabrix::api {
namespace {
using testing::ScriptedClient;
using ::testing::HasSubstr;

// The trailing slash on login_url matters: the request test expects it neither doubled in the
// request URL nor kept in the origin header. source_file is the path a missing-settings error has
// to show.
ServiceSettings login_settings() {
  ServiceSettings settings;
  settings.login_url = "https://login.example.test:8443/";
  settings.client_credential = "d2OwUmOtN0QjwD==";
  settings.source_file = "/data/Tabrix/service.config.json";
  return settings;
}

Json ok_answer(Json data) { return Json{{"code", 0}, {"success", true}, {"msg", "ok"}, {"data", std::move(data)}}; }

// The smallest data block login accepts. storeId is a number here on purpose, since the context
// must hold it as the text "88".
Json complete_data() {
  return Json{{"access_token", "tok"}, {"kelo_api_domain", "https://api.example.test"}, {"storeId", 88}};
}

// Builds a three-part token in JWT form whose middle part is URL-safe Base64 without padding, so +
// becomes -, / becomes _ and trailing = signs go. Only the payload varies; the outer parts are
// fixed text.
std::string token_with_payload(const std::string& payload_json) {
  std::string payload = base64_encode(payload_json);
  for (char& c : payload) c = c == '+' ? '-' : c == '/' ? '_' : c;
  while (!payload.empty() && payload.back() == '=') payload.pop_back();
  return "eyJhbGciOiJIUzI1NiJ9." + payload + ".c2ln";
}

TEST(Login, SendsTheWebClientRequestExactly) {
  ScriptedClient scripted([](const HttpRequest&) { return testing::json_answer(ok_answer(complete_data())); },
                          login_settings());
  scripted.client->login("m01:007", "密码pw");
  // at(0) throws if login sent nothing, which fails the test instead of reading past the end.
  const HttpRequest request = scripted.transport->requests().at(0);

  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.url, "https://login.example.test:8443/ucenter/getToken");
  EXPECT_EQ(request.timeout, std::chrono::seconds(30));
  // Parsing and dumping again yields compact text but keeps the keys in the order sent. The
  // expected order is not alphabetical, so the check relies on Json preserving insertion order.
  // randomStr is the fixed clock value of ScriptedClient.
  const Json body = Json::parse(request.body);
  // Key order matters to the service.
  EXPECT_EQ(body.dump(), R"({"username":"m01:007","password":")" + md5_hex("密码pw") +
                             R"(","randomStr":1700000000123,"errorNext":true,"noMdPassword":"密码pw","isCode":false})");

  std::vector<std::string> names;
  for (const auto& [name, value] : request.headers) names.push_back(name);
  // ElementsAre compares the sequence too, so adding, dropping or moving a header fails here.
  EXPECT_THAT(names, ::testing::ElementsAre("accept", "content-type", "authorization", "origin", "referer", "user-agent",
                                            "sec-ch-ua", "sec-ch-ua-platform", "sec-ch-ua-mobile", "sec-fetch-dest",
                                            "sec-fetch-mode", "sec-fetch-site", "priority", "areacode", "userip",
                                            "selectbystoresyscode", "jktranstionid"));
  EXPECT_EQ(testing::header(request, "authorization"), "Basic d2OwUmOtN0QjwD==");
  EXPECT_EQ(testing::header(request, "origin"), "https://login.example.test:8443");
  EXPECT_EQ(testing::header(request, "referer"), "https://login.example.test:8443/");
  EXPECT_THAT(testing::header(request, "user-agent"), HasSubstr("Chrome/141.0.0.0"));
  EXPECT_EQ(testing::header(request, "sec-ch-ua-platform"), "\"Windows\"");
  EXPECT_EQ(testing::header(request, "areacode"), "");
  // The third part is the fixed clock's milliseconds. The last is a five-digit number from 10000
  // to 99999, which varies between runs and so is matched by pattern.
  EXPECT_TRUE(std::regex_match(testing::header(request, "jktranstionid"),
                               std::regex("keloweb-60100-1700000000123-[1-9][0-9]{4}")));
}

TEST(Login, FillsTheContextFromTheAnswer) {
  struct Case {
    const char* name;
    Json extra;
    std::string expected_store_name, expected_store_type, expected_domain;
  };
  // Each row changes a complete answer in one respect. With no storeName the name is empty, and
  // with no storeType the type is "1". posStore is JSON inside a string and supplies the name only
  // if it parses to an object. A storeType of 2 in the token payload wins over "1" in the data,
  // while a token that cannot be read that way is ignored without failing the login.
  const std::vector<Case> cases = {
      {"double slash domain", {{"kelo_api_domain", "https://api.example.test//"}}, "", "1", "https://api.example.test"},
      {"name from posStore", {{"storeName", ""}, {"posStore", R"({"storeName":"一号店"})"}}, "一号店", "1",
       "https://api.example.test"},
      {"posStore not an object", {{"posStore", "[1,2]"}}, "", "1", "https://api.example.test"},
      {"numeric store type", {{"storeType", 2}}, "", "2", "https://api.example.test"},
      {"token says head store", {{"storeType", "1"}, {"access_token", token_with_payload(R"({"storeType":2})")}}, "",
       "2", "https://api.example.test"},
      {"token without dots", {{"storeType", "1"}, {"access_token", "opaque"}}, "", "1", "https://api.example.test"},
      {"token payload not base64", {{"storeType", "1"}, {"access_token", "a.%%%.c"}}, "", "1",
       "https://api.example.test"},
      {"token payload not an object", {{"access_token", token_with_payload("[2]")}}, "", "1",
       "https://api.example.test"},
  };
  for (const auto& c : cases) {
    Json data = complete_data();
    // update replaces keys that exist and adds the rest, so a row can override the default token
    // or domain.
    data.update(c.extra);
    ScriptedClient scripted([&](const HttpRequest&) { return testing::json_answer(ok_answer(data)); },
                            login_settings());
    const AuthContext context = scripted.client->login("boss", "pw");
    EXPECT_EQ(context.store_name, c.expected_store_name) << c.name;
    EXPECT_EQ(context.store_type, c.expected_store_type) << c.name;
    EXPECT_EQ(context.api_domain, c.expected_domain) << c.name;
    EXPECT_EQ(context.store_id, "88") << c.name;
    // The answer carries no operator name, so the login name is used.
    EXPECT_EQ(context.operator_name, "boss") << c.name;
    EXPECT_EQ(scripted.client->auth().store_type, c.expected_store_type) << c.name;
  }
}

// With an empty type the token stands alone, without a leading space.
TEST(Login, BearerDropsAnEmptyTokenType) {
  AuthContext context;
  context.access_token = "tok";
  context.token_type = "";
  EXPECT_EQ(context.bearer(), "tok");
  context.token_type = "Bearer";
  EXPECT_EQ(context.bearer(), "Bearer tok");
}

TEST(Login, EveryFailureEndsInItsMessageAndKeepsThePreviousContext) {
  struct Case {
    const char* name;
    HttpResponse answer;
    std::string expected;
  };
  // The rows follow the order of the checks: HTTP status, JSON object, success, then complete
  // data. The service's own msg is shown when it has text; an empty one gives the default
  // sentence. Success needs both the flag and a numeric code 0, so "0" as text is refused. An
  // empty domain counts as missing data.
  const std::vector<Case> cases = {
      {"http status", {502, "bad gateway"}, "登录失败，HTTP状态码: 502"},
      {"not json", {200, "<html>"}, "无法解析登录返回结果，请检查账号或网络。"},
      {"json not an object", {200, "[1]"}, "无法解析登录返回结果，请检查账号或网络。"},
      {"service message", {200, R"({"code":1,"success":false,"msg":"密码错误"})"}, "密码错误"},
      {"no success flag", {200, R"({"code":0,"msg":""})"}, "登录失败，请检查账号或密码。"},
      {"code as text", {200, R"({"code":"0","success":true})"}, "登录失败，请检查账号或密码。"},
      {"missing data", {200, R"({"code":0,"success":true})"}, "登录成功但返回数据不完整，请联系管理员。"},
      {"data not an object", {200, R"({"code":0,"success":true,"data":"x"})"}, "登录成功但返回数据不完整，请联系管理员。"},
      {"empty domain",
       {200, ok_answer({{"access_token", "t"}, {"kelo_api_domain", ""}, {"storeId", "1"}}).dump()},
       "登录成功但返回数据不完整，请联系管理员。"},
      // Read as a tree and copied, an answer this deep would exhaust the stack.
      {"nested far too deep",
       {200, R"({"code":0,"success":true,"data":{"x":)" + std::string(100000, '[') + std::string(100000, ']') + "}}"},
       "无法解析登录返回结果，请检查账号或网络。"},
  };
  for (const auto& c : cases) {
    ScriptedClient scripted([&](const HttpRequest&) { return c.answer; }, login_settings());
    // Installs a known context first, so that the token check after the failure can show it was
    // not replaced.
    scripted.client->install_context(testing::head_store_context());
    try {
      scripted.client->login("boss", "pw");
      // Reached only if login returned normally, which no row allows.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const ApiError& error) {
      EXPECT_EQ(std::string(error.what()), c.expected) << c.name;
    }
    EXPECT_EQ(scripted.client->auth().access_token, "tok123") << c.name;
  }
}

TEST(Login, TransportFailureAndMissingSettingsAreExplained) {
  // The transport's exception text must reach the user behind the login prefix, as an ApiError
  // rather than the original runtime_error.
  ScriptedClient offline([](const HttpRequest&) -> HttpResponse { throw std::runtime_error("Connection refused"); },
                         login_settings());
  try {
    offline.client->login("boss", "pw");
    ADD_FAILURE();
  } catch (const ApiError& error) {
    EXPECT_EQ(std::string(error.what()), "登录请求失败: Connection refused");
  }

  // Only source_file is set. The error has to name both the file to edit and the missing key.
  ServiceSettings unset;
  unset.source_file = "/data/Tabrix/service.config.json";
  ScriptedClient unconfigured([](const HttpRequest&) { return HttpResponse{200, "{}"}; }, unset);
  try {
    unconfigured.client->login("boss", "pw");
    ADD_FAILURE();
  } catch (const ApiError& error) {
    EXPECT_THAT(error.what(), HasSubstr("/data/Tabrix/service.config.json"));
    EXPECT_THAT(error.what(), HasSubstr("loginUrl"));
  }
  // The settings are checked before anything is sent, so the scripted answer is never used.
  EXPECT_TRUE(unconfigured.transport->requests().empty());
}

}  // namespace
}  // namespace tabrix::api
