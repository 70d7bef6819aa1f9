#pragma once
// The application behind the front layer: /mcp (MCP posts) and /health.
#include <functional>

#include "ai_bridge/bridge_config.h"
#include "ai_bridge/http_types.h"
#include "ai_bridge/mcp_server.h"
#include "ai_bridge/report_tools.h"

namespace tabrix::bridge {

class BridgeApp {
 public:
  BridgeApp(const McpServer& mcp, const ReportTools& tools) : mcp_(mcp), tools_(tools) {}
  HttpAnswer handle(const HttpRequest& request) const;
  // The health probe: the tools' health followed by where the bridge listens.
  Json health_answer() const;

 private:
  const McpServer& mcp_;
  const ReportTools& tools_;
};

}  // namespace tabrix::bridge
