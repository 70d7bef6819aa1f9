/*
 * Sends real HTTP requests to a bridge that the fixture has already started, and checks status
 * codes, headers and JSON bodies. client(), post_mcp(), port_ and dir_ come from the fixture; the
 * load test uses the last two to open its own connections and to read the log that the requests
 * share. Results are tested before they are dereferenced, because httplib gives an empty result
 * when the exchange itself fails.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "ai_bridge/bridge_server.h"
#include "common/json.h"
#include "running_bridge_fixture.h"

namespace tabrix::bridge {
namespace {
using testing::TempDir;

class BridgeServerTest : public testing::RunningBridgeTest {};

TEST_F(BridgeServerTest, HealthAnswersWithoutCodeInKeyOrder) {
  auto res = client().Get("/health");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  Json health = Json::parse(res->body);
  std::vector<std::string> keys;
  // The keys are collected in the order they arrive, so a Json type that sorted them would put
  // authRequired first and fail here.
  for (const auto& item : health.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"ok", "name", "sqlite", "sqlite_exists", "store_count", "host", "port",
                                            "mcpPath", "authRequired"}));
  EXPECT_EQ(health["store_count"], 3);
  EXPECT_EQ(health["authRequired"], true);
  EXPECT_EQ(res->get_header_value("access-control-allow-origin"), "*");
}

TEST_F(BridgeServerTest, McpOverHttpWithTheAccessCode) {
  auto init = post_mcp(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",
      "capabilities":{},"clientInfo":{"name":"t","version":"1"}}})");
  ASSERT_TRUE(init);
  EXPECT_EQ(init->status, 200);
  EXPECT_EQ(Json::parse(init->body)["result"]["serverInfo"]["name"], "velmora-report-ai");
  EXPECT_FALSE(init->has_header("mcp-session-id"));  // stateless

  auto call = post_mcp(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"data_coverage",
      "arguments":{"start":"2024-05-01","end":"2024-05-31","store_ids":"s2"}}})");
  ASSERT_TRUE(call);
  Json result = Json::parse(call->body)["result"];
  EXPECT_EQ(result["isError"], false);
  // The tool's answer is JSON text inside the JSON-RPC result, so it needs a second parse after
  // the envelope's.
  EXPECT_EQ(Json::parse(result["content"][0]["text"].get<std::string>())["coverage"][0]["downloaded_days"], 2);

  auto refused = post_mcp(R"({"jsonrpc":"2.0","id":3,"method":"ping"})", {{"Authorization", "Bearer 1234"}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
  EXPECT_EQ(refused->get_header_value("content-type"), "application/json; charset=utf-8");
  EXPECT_EQ(Json::parse(refused->body)["error"]["code"], -32001);
}

TEST_F(BridgeServerTest, OversizedBodiesAndUnknownPathsGetJsonErrors) {
  // 2 << 20 is 2,097,152 blanks. Blanks are no JSON either, so 413 with -32000 shows that the size
  // is judged before a parser could refuse the text.
  auto huge = post_mcp(std::string(2 << 20, ' '));
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->status, 413);
  EXPECT_EQ(Json::parse(huge->body)["error"]["code"], -32000);

  auto missing = client().Get("/nothing", {{"X-Auth-Code", "5170"}});
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(missing->get_header_value("access-control-allow-methods"), "GET, POST, DELETE, OPTIONS");

  // /health answers 200 without a code, yet a foreign Origin is enough for 403; the CORS header is
  // still sent with the refusal.
  auto foreign = client().Get("/health", {{"Origin", "https://evil.example"}});
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->status, 403);
  EXPECT_EQ(Json::parse(foreign->body)["error"]["code"], -32000);
  EXPECT_EQ(foreign->get_header_value("access-control-allow-origin"), "*");

  auto options = client().Options("/mcp");
  ASSERT_TRUE(options);
  EXPECT_EQ(options->status, 204);
  EXPECT_EQ(options->get_header_value("content-length"), "0");
}

TEST_F(BridgeServerTest, ManyClientsAtOnceAllGetAnswers) {
  std::vector<std::thread> clients;
  std::atomic<int> failures{0};
  for (int i = 0; i < 40; ++i) {
    // The lambda captures failures by reference, so the threads must be joined before this scope
    // ends. Outcomes go into the atomic counter, which leaves the assertion to the main thread.
    clients.emplace_back([&] {
      httplib::Client c("127.0.0.1", port_);
      c.set_keep_alive(true);
      for (int n = 0; n < 10; ++n) {
        auto res = c.Post("/mcp", {{"Authorization", "Bearer 5170"}},
                          R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"list_local_stores"}})",
                          "application/json");
        if (!res || res->status != 200 || Json::parse(res->body)["result"]["isError"] != false) ++failures;
      }
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(failures, 0);
  // Every request left one whole line in the shared log.
  std::string log = testing::read_file(dir_.path() / "bridge.last.log");
  // 40 clients times 10 requests make 400 lines, so one extra or split line in the log fails the
  // test.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 400);
}

}  // namespace
}  // namespace tabrix::bridge
