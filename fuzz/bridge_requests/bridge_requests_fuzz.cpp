// HTTP requests as the bridge's front layer and MCP server take them, headers and body:
//   METHOD PATH\n
//   Name: value\n   (any number)
//   \n
//   body
// Tools with the parameter kinds the real ones publish stand in for the database queries.
// Every request must end in an answer with a status and, where the bridge writes the body,
// JSON; every JSON-RPC reply names the request's id or null.
#include <cstdint>
#include <string_view>

#include "ai_bridge/bridge_front.h"
#include "ai_bridge/mcp_server.h"
#include "ai_bridge/mcp_tool.h"
#include "fuzz_support.h"

using namespace tabrix;
using namespace tabrix::bridge;

namespace {

McpServer& server() {
  static McpServer mcp = [] {
    McpServer built({"velmora-report-ai", "1.0.0", "fuzz"});
    built.add_tool({"list_local_stores", "stores", {}, [](const Json&) { return std::string("{}"); }});
    built.add_tool({"query_item_sales",
                    "items",
                    {{"start", ParamType::Text, true, nullptr},
                     {"end", ParamType::Text, true, nullptr},
                     {"store_ids", ParamType::OptionalText, false, nullptr},
                     {"order_by", ParamType::Text, false, "sales_amt_desc"},
                     {"limit", ParamType::Integer, false, 50}},
                    [](const Json& args) {
                      if (args.at("start").get<std::string>() == "fail") throw std::runtime_error("工具失败");
                      return args.dump(2, ' ', false, Json::error_handler_t::replace);
                    }});
    return built;
  }();
  return mcp;
}

BridgeFront& front() {
  static BridgeFront layer(FrontSettings{"5170", true, {}, "127.0.0.1", 17681, {"https://trusted.example"}},
                           [](const HttpRequest& request) { return server().handle_post(request); });
  return layer;
}

HttpRequest read_request(std::string_view text) {
  HttpRequest request;
  size_t line_end = text.find('\n');
  std::string_view line = text.substr(0, line_end);
  size_t blank = line.find(' ');
  request.method = std::string(line.substr(0, blank));
  request.path = blank == std::string_view::npos ? "/mcp" : std::string(line.substr(blank + 1));
  if (line_end == std::string_view::npos) return request;
  text.remove_prefix(line_end + 1);
  while (!text.empty()) {
    line_end = text.find('\n');
    line = text.substr(0, line_end);
    if (line.empty()) {
      text.remove_prefix(1);
      break;
    }
    size_t colon = line.find(':');
    std::string_view name = line.substr(0, colon);
    std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    request.headers.emplace_back(std::string(name), std::string(value));
    if (line_end == std::string_view::npos) return request;
    text.remove_prefix(line_end + 1);
  }
  request.body = std::string(text);
  return request;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence_log();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HttpRequest request = read_request(std::string_view(reinterpret_cast<const char*>(data), size));
  HttpAnswer answer = front().handle(request);
  if (answer.status < 100 || answer.status > 599) __builtin_trap();
  std::string content_type = lower_case(find_header(answer.headers, "content-type").value_or(""));
  if (content_type.find("application/json") != std::string::npos) {
    Json body = Json::parse(answer.body, nullptr, false);
    if (body.is_discarded()) __builtin_trap();
  }
  return 0;
}
