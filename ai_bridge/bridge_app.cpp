/*
 * Answers the two paths of the bridge: a POST to /mcp goes to the MCP server, while GET and HEAD
 * of /health return the tools' health joined with the listening settings. Other methods on /mcp
 * get 405, and whatever is left, a POST to /health included, gets 404.
 */
#include "ai_bridge/bridge_app.h"

#include "ai_bridge/json_text.h"

namespace tabrix::bridge {

Json BridgeApp::health_answer() const {
  Json answer = tools_.health();
  const BridgeConfig& config = tools_.config();
  answer["host"] = config.host;
  answer["port"] = config.port;
  answer["mcpPath"] = "/mcp";
  answer["authRequired"] = config.require_auth_header;
  return answer;
}

HttpAnswer BridgeApp::handle(const HttpRequest& request) const {
  auto error = [](int status, const std::string& message) {
    return HttpAnswer{status, {{"content-type", kJsonContentType}}, spaced_error_body(-32000, message)};
  };
  if (request.path == "/health" && (request.method == "GET" || request.method == "HEAD")) {
    return {200, {{"content-type", kJsonContentType}}, dump_compact(health_answer())};
  }
  if (request.path == "/mcp") {
    if (request.method == "POST") return mcp_.handle_post(request);
    // Stateless: there are no sessions to end and no event streams to open.
    HttpAnswer refused = error(405, "Method not allowed. Use POST /mcp");
    // HTTP requires a 405 answer to name the methods that are allowed.
    refused.headers.emplace_back("allow", "POST");
    return refused;
  }
  return error(404, "Not Found");
}

}  // namespace tabrix::bridge
