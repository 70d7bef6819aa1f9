/*
 * Drives McpServer directly through handle_post, with no socket, and checks HTTP status and
 * JSON-RPC body together. post() builds a request, the fixture registers two small tools, and
 * call() wraps their parameters in a tools/call message. The cases separate three kinds of
 * failure: messages refused at protocol level, requests answered with an error object, and tool
 * calls that fail and report it inside a normal result.
 */
#include <gtest/gtest.h>

#include "ai_bridge/mcp_server.h"

namespace tabrix::bridge {
namespace {

// Content-Type must stay the first header, because the content type test overwrites headers[0].
// Without a version no MCP-Protocol-Version header is sent at all, which is a case of its own for
// batches.
HttpRequest post(const std::string& body, std::optional<std::string> version = std::nullopt) {
  HttpRequest request{"POST", "/mcp", {{"Content-Type", "application/json"}, {"Accept", "application/json, text/event-stream"}}, body};
  if (version) request.headers.emplace_back("MCP-Protocol-Version", *version);
  return request;
}

Json body_of(const HttpAnswer& answer) { return Json::parse(answer.body); }

class McpServerTest : public ::testing::Test {
 protected:
  // echo returns the arguments it was handed, so a test can see what the server filled in or
  // dropped; broken throws, and its message must reach the caller. The tool list test relies on
  // this order of registration.
  McpServerTest() : server_({"velmora-report-ai", "1.0.0", "说明"}) {
    server_.add_tool({"echo",
                      "回显",
                      {{"start", ParamType::Text, true, nullptr},
                       {"store_ids", ParamType::OptionalText, false, nullptr},
                       {"limit", ParamType::Integer, false, 50}},
                      [](const Json& args) { return args.dump(); }});
    server_.add_tool({"broken", "总是失败", {}, [](const Json&) -> std::string {
                        throw std::invalid_argument("start 不能晚于 end");
                      }});
  }
  // Uses the fixed id 7, which a test looks for in the answer. The status check is non-fatal, so a
  // wrong status is reported and the body is still parsed.
  Json call(const Json& params, int expected_status = 200) {
    Json message = {{"jsonrpc", "2.0"}, {"id", 7}, {"method", "tools/call"}, {"params", params}};
    HttpAnswer answer = server_.handle_post(post(message.dump(), "2025-06-18"));
    EXPECT_EQ(answer.status, expected_status) << answer.body;
    return body_of(answer);
  }
  McpServer server_;
};

TEST_F(McpServerTest, InitializeNegotiatesTheVersionAndNamesTheServer) {
  struct Case {
    const char* asked;
    const char* agreed;
  };
  // A version the server knows is agreed as asked; the unknown 2099-01-01 is answered with
  // 2025-11-25 instead of an error.
  for (Case c : {Case{"2025-11-25", "2025-11-25"}, {"2025-06-18", "2025-06-18"}, {"2025-03-26", "2025-03-26"},
                 {"2099-01-01", "2025-11-25"}}) {
    Json message = {{"jsonrpc", "2.0"}, {"id", "init-1"}, {"method", "initialize"},
                    {"params", {{"protocolVersion", c.asked}, {"capabilities", Json::object()},
                                {"clientInfo", {{"name", "t"}, {"version", "1"}}}}}};
    HttpAnswer answer = server_.handle_post(post(message.dump()));
    ASSERT_EQ(answer.status, 200);
    Json body = body_of(answer);
    EXPECT_EQ(body["id"], "init-1");
    EXPECT_EQ(body["result"]["protocolVersion"], c.agreed);
    EXPECT_EQ(body["result"]["serverInfo"], (Json{{"name", "velmora-report-ai"}, {"version", "1.0.0"}}));
    EXPECT_EQ(body["result"]["instructions"], "说明");
    EXPECT_TRUE(body["result"]["capabilities"].contains("tools"));
  }
}

TEST_F(McpServerTest, ListsToolsWithObjectSchemas) {
  Json body = body_of(server_.handle_post(post(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", "2025-11-25")));
  const Json& echo = body["result"]["tools"][0];
  EXPECT_EQ(echo["name"], "echo");
  EXPECT_EQ(echo["inputSchema"]["type"], "object");
  EXPECT_EQ(echo["inputSchema"]["required"], Json::array({"start"}));
  EXPECT_EQ(echo["inputSchema"]["properties"]["limit"], (Json{{"type", "integer"}, {"default", 50}}));
  EXPECT_EQ(echo["inputSchema"]["properties"]["store_ids"]["default"], nullptr);
  // A tool without parameters has no required key at all, not an empty list.
  EXPECT_EQ(body["result"]["tools"][1]["inputSchema"], (Json{{"type", "object"}, {"properties", Json::object()}}));
}

TEST_F(McpServerTest, ToolCallsFillDefaultsAndReportFailuresAsToolErrors) {
  // store_ids is left out and arrives as null, extra is not declared and is dropped, and 5.0
  // passes as an integer, while 1.5 is refused below.
  Json ok = call({{"name", "echo"}, {"arguments", {{"start", "2024-01-01"}, {"limit", 5.0}, {"extra", 1}}}});
  EXPECT_EQ(ok["result"]["isError"], false);
  EXPECT_EQ(Json::parse(ok["result"]["content"][0]["text"].get<std::string>()),
            (Json{{"start", "2024-01-01"}, {"store_ids", nullptr}, {"limit", 5}}));

  Json failed = call({{"name", "broken"}});
  EXPECT_EQ(failed["result"]["isError"], true);
  EXPECT_EQ(failed["result"]["content"][0]["text"], "start 不能晚于 end");

  // In turn: start missing, a number for text, a string for an integer, a fraction, a number for
  // optional text. They come back as tool results with isError and HTTP 200, not as JSON-RPC
  // errors.
  for (const Json& arguments : {Json::object(), Json{{"start", 3}}, Json{{"start", "x"}, {"limit", "10"}},
                                Json{{"start", "x"}, {"limit", 1.5}}, Json{{"start", "x"}, {"store_ids", 12}}}) {
    SCOPED_TRACE(arguments.dump());
    Json wrong = call({{"name", "echo"}, {"arguments", arguments}});
    EXPECT_EQ(wrong["result"]["isError"], true);
  }
}

TEST_F(McpServerTest, UnknownToolsAndNonObjectArgumentsAreInvalidParams) {
  // Here no tool can be chosen or its arguments are no object, so the answer is an error object
  // with -32602, though the HTTP status stays 200 as call() expects.
  for (const Json& params : {Json{{"name", "nope"}}, Json{{"name", "echo"}, {"arguments", "start=1"}},
                             Json{{"name", "echo"}, {"arguments", Json::array()}}, Json{{"arguments", Json::object()}}}) {
    SCOPED_TRACE(params.dump());
    Json body = call(params);
    EXPECT_EQ(body["error"]["code"], -32602);
    EXPECT_EQ(body["id"], 7);
  }
}

TEST_F(McpServerTest, MalformedMessagesGetJsonRpcErrors) {
  struct Case {
    std::string body;
    int status;
    int code;
  };
  // Unparsable text gives -32700 and a message of the wrong shape -32600, both with 400. Once the
  // message is well formed, bad params or an unknown method are answered with 200; server/discover
  // is the exception, with 400 and -32601.
  for (const Case& c : {Case{"{not json", 400, -32700}, {"", 400, -32700}, {"42", 400, -32600},
                        {R"({"id":1,"method":"ping"})", 400, -32600},
                        {R"({"jsonrpc":"1.0","id":1,"method":"ping"})", 400, -32600},
                        {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", 400, -32600},
                        {R"({"jsonrpc":"2.0","id":{"a":1},"method":"ping"})", 400, -32600},
                        {R"({"jsonrpc":"2.0","id":1,"method":5})", 400, -32600},
                        {R"({"jsonrpc":"2.0","id":1})", 400, -32600},
                        {R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":[1]})", 200, -32602},
                        {R"({"jsonrpc":"2.0","id":1,"method":"resources/list"})", 200, -32601},
                        {R"({"jsonrpc":"2.0","id":1,"method":"server/discover"})", 400, -32601}}) {
    SCOPED_TRACE(c.body);
    HttpAnswer answer = server_.handle_post(post(c.body));
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(body_of(answer)["error"]["code"], c.code);
  }
}

TEST_F(McpServerTest, PingNotificationsAndClientAnswers) {
  HttpAnswer ping = server_.handle_post(post(R"({"jsonrpc":"2.0","id":"p","method":"ping"})", "2025-06-18"));
  EXPECT_EQ(body_of(ping), (Json{{"jsonrpc", "2.0"}, {"id", "p"}, {"result", Json::object()}}));
  // The first has no id and the second no method, so neither asks for a reply: 202 and an empty
  // body.
  for (const char* body : {R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
                           R"({"jsonrpc":"2.0","id":3,"result":{}})"}) {
    HttpAnswer answer = server_.handle_post(post(body, "2025-06-18"));
    EXPECT_EQ(answer.status, 202);
    EXPECT_TRUE(answer.body.empty());
  }
}

TEST_F(McpServerTest, ProtocolVersionHeaderAndBatches) {
  HttpAnswer unsupported = server_.handle_post(post(R"({"jsonrpc":"2.0","id":1,"method":"ping"})", "1999-01-01"));
  EXPECT_EQ(unsupported.status, 400);

  std::string batch = R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","method":"notifications/x"},
                          {"jsonrpc":"2.0","id":2,"method":"tools/list"}])";
  for (std::optional<std::string> version : {std::optional<std::string>(), std::optional<std::string>("2025-03-26")}) {
    HttpAnswer answer = server_.handle_post(post(batch, version));
    ASSERT_EQ(answer.status, 200);
    Json replies = body_of(answer);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0]["id"], 1);
    EXPECT_EQ(replies[1]["id"], 2);
  }
  // Batches pass with no version header or with 2025-03-26 and are refused under 2025-06-18. An
  // empty batch and one that holds initialize are refused too, while a batch of one notification
  // gives 202.
  EXPECT_EQ(server_.handle_post(post(batch, "2025-06-18")).status, 400);
  EXPECT_EQ(server_.handle_post(post("[]")).status, 400);
  EXPECT_EQ(server_.handle_post(post(R"([{"jsonrpc":"2.0","method":"notifications/x"}])")).status, 202);
  EXPECT_EQ(server_.handle_post(post(R"([{"jsonrpc":"2.0","id":1,"method":"initialize","params":{}}])")).status, 400);
}

TEST_F(McpServerTest, RefusesBodiesThatAreNotJsonByContentType) {
  HttpRequest request = post(R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
  request.headers[0].second = "text/plain";
  EXPECT_EQ(server_.handle_post(request).status, 415);
}

}  // namespace
}  // namespace tabrix::bridge
