#pragma once
// The MCP server over the streamable HTTP transport, stateless, answering with JSON
// bodies (never event streams). It handles the POST bodies of /mcp.
#include <string>
#include <vector>

#include "ai_bridge/http_types.h"
#include "ai_bridge/mcp_tool.h"

namespace tabrix::bridge {

struct ServerIdentity {
  std::string name;
  std::string version;
  std::string instructions;
};

// Protocol versions spoken, newest first; the first is offered to clients asking for another.
extern const std::vector<std::string> kSupportedProtocolVersions;

class McpServer {
 public:
  explicit McpServer(ServerIdentity identity);

  void add_tool(ToolSpec tool);
  const std::vector<ToolSpec>& tools() const { return tools_; }
  const ServerIdentity& identity() const { return identity_; }

  // One POST on /mcp: the JSON-RPC message (or, in 2025-03-26, a batch) and the answer.
  HttpAnswer handle_post(const HttpRequest& request) const;

 private:
  struct Outcome;
  Outcome handle_message(const Json& message) const;
  Json call_tool(const Json& params) const;
  Json initialize_result(const Json& params) const;

  ServerIdentity identity_;
  std::vector<ToolSpec> tools_;
};

}  // namespace tabrix::bridge
