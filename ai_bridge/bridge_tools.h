#pragma once
// The bridge's MCP identity and the table of published tools.
#include "ai_bridge/mcp_server.h"
#include "ai_bridge/report_tools.h"

namespace tabrix::bridge {

ServerIdentity bridge_identity();

// Adds one MCP tool per published ReportTools operation; `tools` must outlive `server`.
void register_report_tools(McpServer& server, ReportTools& tools);

}  // namespace tabrix::bridge
