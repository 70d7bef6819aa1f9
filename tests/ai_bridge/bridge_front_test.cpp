/*
 * Drives BridgeFront directly, without sockets: a test builds an HttpRequest, hands it to handle()
 * and examines the returned HttpAnswer. Behind the front sits a stub handler; in the fixture's
 * version it stores what reaches it in passed_, so a test can tell a request the front answered
 * itself from one it let through, and see how its headers were changed on the way. The cases cover
 * Host and Origin checks, the access code, CORS headers, header completion for /mcp and the
 * request log. Fronts are built per test on a temporary folder, so the log on disk is not shared
 * between tests.
 */
#include <gtest/gtest.h>

#include "ai_bridge/bridge_front.h"
#include "common/json.h"
#include "store/temp_dir.h"

namespace tabrix::bridge {
namespace {
using testing::TempDir;

// Compared as a whole string, so spacing, key order and the Chinese text all count as part of the
// expected answer.
constexpr const char* kUnauthorizedBody =
    R"({"jsonrpc": "2.0", "error": {"code": -32001, "message": "Unauthorized: 需要 Authorization: Bearer <authCode>"}, "id": null})";

class BridgeFrontTest : public ::testing::Test {
 protected:
  // The stub handler captures this and appends to passed_, so the front must not outlive the
  // fixture. The port 17681 given here is the one the Host cases are judged against. With
  // require_auth false the code 5170 is still configured but requests need not carry it.
  BridgeFront make_front(bool require_auth = true) {
    return BridgeFront({"5170", require_auth, dir_.path() / "bridge.last.log", "127.0.0.1", 17681, {}},
                       [this](const HttpRequest& request) {
                         passed_.push_back(request);
                         return HttpAnswer{200, {{"content-type", "application/json"}}, "{}"};
                       });
  }
  // Puts a matching Host first, because without one a request ends in 403 before the behaviour
  // under test is reached. Tests about the Host itself build their HttpRequest by hand.
  static HttpRequest request(std::string method, std::string path, HeaderList headers = {}) {
    headers.insert(headers.begin(), {"Host", "127.0.0.1:17681"});
    return {std::move(method), std::move(path), std::move(headers), ""};
  }
  // Takes the expected names and values from the front itself, so it checks that an answer carries
  // them, not what they are.
  static void expect_cors(const HttpAnswer& answer) {
    for (const auto& [name, value] : BridgeFront::cors_headers()) {
      EXPECT_EQ(find_header(answer.headers, name), value) << name;
    }
  }
  TempDir dir_;
  // Grows over the whole test; a test that looks at passed_[0] for several requests has to clear
  // it in between.
  std::vector<HttpRequest> passed_;
};

// None of these requests carries a code although the front demands one, so a 401 would show that
// an open path had been closed.
TEST_F(BridgeFrontTest, PreflightsAndGetOnMcpNeedNoCode) {
  BridgeFront front = make_front();
  for (const char* path : {"/mcp", "/anything", "/health"}) {
    HttpAnswer answer = front.handle(request("OPTIONS", path));
    EXPECT_EQ(answer.status, 204);
    EXPECT_TRUE(answer.body.empty());
    EXPECT_EQ(find_header(answer.headers, "content-length"), "0");
    expect_cors(answer);
  }
  HttpAnswer get = front.handle(request("GET", "/mcp"));
  EXPECT_EQ(get.status, 405);
  EXPECT_EQ(get.body,
            R"({"jsonrpc": "2.0", "error": {"code": -32000, "message": "Method not allowed. Use POST /mcp"}, "id": null})");
  EXPECT_EQ(find_header(get.headers, "allow"), "POST");
  EXPECT_EQ(find_header(get.headers, "content-type"), "application/json; charset=utf-8");
  expect_cors(get);
  // The three preflights and the GET on /mcp were answered by the front alone; nothing reached the
  // handler.
  EXPECT_TRUE(passed_.empty());

  EXPECT_EQ(front.handle(request("GET", "/health")).status, 200);
  EXPECT_EQ(front.handle(request("GET", "/")).status, 200);
  // Only the last two GETs were passed on, so the health and root pages come from the handler, not
  // from the front.
  EXPECT_EQ(passed_.size(), 2u);
}

TEST_F(BridgeFrontTest, AccessCodeForms) {
  BridgeFront front = make_front();
  struct Case {
    HeaderList headers;
    bool accepted;
  };
  // The code may stand alone, with or without "Bearer", and with blanks around it. X-Auth-Code
  // counts only when Authorization is absent or empty: with "Bearer 0000" present, a right
  // X-Auth-Code does not help. "51700" starts with the right code and is still refused, so a
  // prefix match is not enough.
  const std::vector<Case> cases = {
      {{{"Authorization", "Bearer 5170"}}, true},
      {{{"Authorization", "5170"}}, true},
      {{{"Authorization", "  Bearer 5170  "}}, true},
      {{{"Authorization", " 5170 "}}, true},
      {{{"Authorization", "Bearer5170"}}, true},
      {{{"X-Auth-Code", "5170"}}, true},
      {{{"Authorization", ""}, {"X-Auth-Code", "5170"}}, true},
      {{{"authorization", "Bearer 0000"}, {"AUTHORIZATION", "Bearer 5170"}}, true},  // the last one counts
      {{}, false},
      {{{"Authorization", "Bearer 5171"}}, false},
      {{{"Authorization", "Bearer 51700"}}, false},
      {{{"Authorization", "Basic 5170"}}, false},
      {{{"Authorization", "Bearer 0000"}, {"X-Auth-Code", "5170"}}, false},
      {{{"X-Auth-Code", ""}}, false},
  };
  for (const Case& c : cases) {
    std::string shown;
    // Lists the headers of the case in the failure message, since the cases have no names.
    for (const auto& [n, v] : c.headers) shown += n + "=" + v + "; ";
    SCOPED_TRACE(shown);
    HttpAnswer answer = front.handle(request("POST", "/mcp", c.headers));
    if (c.accepted) {
      EXPECT_EQ(answer.status, 200);
    } else {
      EXPECT_EQ(answer.status, 401);
      EXPECT_EQ(answer.body, kUnauthorizedBody);
      EXPECT_EQ(find_header(answer.headers, "content-type"), "application/json; charset=utf-8");
      expect_cors(answer);
    }
  }
  // A path or method outside the open ones gets 401 rather than 404 or 405 when the code is
  // missing, so the answer does not tell which paths exist.
  EXPECT_EQ(front.handle(request("GET", "/other")).status, 401);
  EXPECT_EQ(front.handle(request("DELETE", "/mcp")).status, 401);

  // With the demand for a code switched off, the same kinds of request reach the handler, which
  // answers 200.
  BridgeFront open_front = make_front(/*require_auth=*/false);
  EXPECT_EQ(open_front.handle(request("POST", "/mcp")).status, 200);
  EXPECT_EQ(open_front.handle(request("GET", "/other")).status, 200);
}

// Switching the code off leaves the Host as the only reason for a refusal here.
TEST_F(BridgeFrontTest, ForeignHostNamesAreRefused) {
  BridgeFront front = make_front(/*require_auth=*/false);
  struct Case {
    std::optional<std::string> host;
    int status;
  };
  for (const Case& c : {Case{"127.0.0.1:17681", 200}, {"localhost:17681", 200}, {"LOCALHOST:17681", 200},
                        {"[::1]:17681", 200}, {"localhost", 200}, {"evil.example:17681", 403},
                        {"127.0.0.1.evil.example:17681", 403}, {"localhost:80", 403}, {"", 403},
                        {std::nullopt, 403}}) {
    SCOPED_TRACE(c.host.value_or("(none)"));
    // Built without request(), which would add a valid Host and hide the missing and foreign ones.
    HttpRequest r{"POST", "/mcp", {{"Authorization", "Bearer 5170"}}, ""};
    if (c.host) r.headers.emplace_back("Host", *c.host);
    HttpAnswer answer = front.handle(r);
    EXPECT_EQ(answer.status, c.status);
    if (c.status == 403) {
      EXPECT_EQ(Json::parse(answer.body)["error"]["code"], -32000);
    }
  }
  // Even the open paths: a rebinding page must not read the health answer either.
  HttpRequest health{"GET", "/health", {{"Host", "evil.example:17681"}}, ""};
  EXPECT_EQ(front.handle(health).status, 403);
}

// The front completes headers only for POST /mcp. An Accept that does not cover both JSON and
// event streams is replaced as a whole, so "text/html" becomes the pair; one that covers both,
// also through wildcards or other letter case, is passed on letter for letter.
TEST_F(BridgeFrontTest, McpPostsGetAcceptAndContentTypeTheTransportNeeds) {
  BridgeFront front = make_front(/*require_auth=*/false);
  struct Case {
    std::optional<std::string> accept;
    std::string passed_on;
  };
  const std::string both = "application/json, text/event-stream";
  for (const Case& c : {Case{"application/json", both}, {std::nullopt, both}, {"text/event-stream", both},
                        {"text/html", both}, {"*/*", "*/*"}, {"application/json, text/*", "application/json, text/*"},
                        {"Application/JSON, Text/Event-Stream", "Application/JSON, Text/Event-Stream"}}) {
    SCOPED_TRACE(c.accept.value_or("(none)"));
    // Makes passed_[0] below the request of this case and not that of an earlier one.
    passed_.clear();
    HeaderList headers;
    if (c.accept) headers.emplace_back("Accept", *c.accept);
    front.handle(request("POST", "/mcp", headers));
    // Fatal on purpose: the next lines index the vector, which would be undefined if nothing had
    // been passed on.
    ASSERT_EQ(passed_.size(), 1u);
    EXPECT_EQ(find_header(passed_[0].headers, "accept"), c.passed_on);
    EXPECT_EQ(find_header(passed_[0].headers, "content-type"), "application/json");
  }
  // A Content-Type the client did send is kept even when it is not JSON; only a missing one is
  // filled in.
  passed_.clear();
  front.handle(request("POST", "/mcp", {{"Content-Type", "text/plain"}, {"Accept", "application/json"}}));
  EXPECT_EQ(find_header(passed_[0].headers, "content-type"), "text/plain");
  // Other paths pass unchanged.
  passed_.clear();
  front.handle(request("POST", "/health", {{"Accept", "application/json"}}));
  EXPECT_EQ(find_header(passed_[0].headers, "accept"), "application/json");
  EXPECT_FALSE(has_header(passed_[0].headers, "content-type"));
}

TEST_F(BridgeFrontTest, CorsHeadersAreAddedOnceAndRequestsAreLogged) {
  // This front gets its own handler, which already sets one CORS header, and a fixed clock, so the
  // time in the log is known in advance.
  BridgeFront front({"5170", true, dir_.path() / "bridge.last.log", "127.0.0.1", 17681, {}},
                    [](const HttpRequest&) {
                      return HttpAnswer{200, {{"Access-Control-Allow-Origin", "https://x"}}, "{}"};
                    },
                    [] { return std::chrono::system_clock::from_time_t(1718000000); });
  HttpAnswer answer = front.handle(request("GET", "/health", {{"Accept", "*/*"}, {"Origin", "http://localhost:5173"}}));
  size_t origins = 0;
  // Adds one for each header of that name in whatever letter case; a second one would make
  // browsers reject the answer.
  for (const auto& [name, value] : answer.headers) origins += lower_case(name) == "access-control-allow-origin";
  EXPECT_EQ(origins, 1u);
  // The handler's value wins over the front's, while the CORS headers it did not set are still
  // added.
  EXPECT_EQ(find_header(answer.headers, "access-control-allow-origin"), "https://x");
  EXPECT_EQ(find_header(answer.headers, "access-control-expose-headers"), "Mcp-Session-Id");

  front.handle(request("POST", "/mcp", {{"X-Auth-Code", "5170"}}));
  std::string log = testing::read_file(dir_.path() / "bridge.last.log");
  // Formats the fixed moment in local time, as the log does, so the expected text fits whatever
  // time zone the test runs in.
  std::time_t stamp = 1718000000;
  std::tm local{};
  localtime_r(&stamp, &local);
  char time_text[32];
  std::strftime(time_text, sizeof time_text, "%Y-%m-%dT%H:%M:%S", &local);
  // The whole file is compared, so each request writes exactly one line and missing headers show
  // as empty quotes. has_auth tells only whether a code came along: False for the health call,
  // True for the X-Auth-Code.
  EXPECT_EQ(log, std::string(time_text) + " GET /health accept='*/*' origin='http://localhost:5173' has_auth=False\n" +
                     time_text + " POST /mcp accept='' origin='' has_auth=True\n");
  EXPECT_EQ(log.find("5170"), std::string::npos);
}

TEST_F(BridgeFrontTest, PagesOfForeignOriginsAreRefusedEvenBeforeTheCode) {
  FrontSettings settings{"5170", true, {}, "127.0.0.1", 17681, {"https://Trusted.example/", "http://10.0.0.5:8080"}};
  BridgeFront front(settings, [](const HttpRequest&) { return HttpAnswer{200, {}, "{}"}; });
  struct Case {
    std::optional<std::string> origin;
    bool served;
  };
  // Loopback origins over http pass with or without a port. The refused ones are near misses: a
  // host that only starts with localhost, localhost in the user part before "@", an empty port,
  // https on loopback, and a listed address with port 8081 instead of 8080. An empty Origin is
  // refused although an absent one is served.
  const std::vector<Case> cases = {
      {std::nullopt, true},
      {"http://127.0.0.1:5173", true},
      {"http://localhost:3000", true},
      {"HTTP://LOCALHOST:3000", true},
      {"http://[::1]:8080", true},
      {"http://localhost", true},
      {"https://trusted.example", true},
      {"http://10.0.0.5:8080", true},
      {"https://evil.example", false},
      {"http://localhost.evil.example", false},
      {"http://127.0.0.1.evil.example:80", false},
      {"http://localhost:80@evil.example", false},
      {"http://localhost:", false},
      {"https://localhost:3000", false},
      {"http://10.0.0.5:8081", false},
      {"null", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.origin.value_or("(none)"));
    for (const char* method : {"POST", "OPTIONS", "GET"}) {
      // Each request carries the right code, so a 403 can only come from the origin.
      HeaderList headers = {{"Authorization", "Bearer 5170"}};
      if (c.origin) headers.emplace_back("Origin", *c.origin);
      HttpAnswer answer = front.handle(request(method, std::string(method) == "GET" ? "/health" : "/mcp", headers));
      if (c.served) {
        // The status of a served request depends on the method, 204 for a preflight and 200 from
        // the handler, so only the refusal is excluded.
        EXPECT_NE(answer.status, 403) << method;
      } else {
        EXPECT_EQ(answer.status, 403) << method;
        EXPECT_EQ(answer.body,
                  R"({"jsonrpc": "2.0", "error": {"code": -32000, "message": "Forbidden: Origin is not allowed"}, "id": null})");
        EXPECT_EQ(find_header(answer.headers, "content-type"), "application/json; charset=utf-8");
        expect_cors(answer);
      }
    }
  }
}

// Checks results only, not timing. The unequal pairs include a shorter string on either side and
// an empty one, so a comparison that stops at the shorter length would fail.
TEST(ConstantTimeEquals, ComparesWholeStrings) {
  EXPECT_TRUE(constant_time_equals("5170", "5170"));
  EXPECT_TRUE(constant_time_equals("", ""));
  for (auto [a, b] : {std::pair{"5170", "5171"}, {"5170", "517"}, {"517", "5170"}, {"", "5"}, {"a", ""}}) {
    EXPECT_FALSE(constant_time_equals(a, b)) << a << " vs " << b;
  }
}

}  // namespace
}  // namespace tabrix::bridge
