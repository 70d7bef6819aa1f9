#include "ai_bridge/bridge_tools.h"

namespace tabrix::bridge {

namespace {

ToolParam required_text(const char* name) { return {name, ParamType::Text, true, nullptr}; }
ToolParam optional_text(const char* name) { return {name, ParamType::OptionalText, false, nullptr}; }
ToolParam text_with_default(const char* name, const char* value) { return {name, ParamType::Text, false, value}; }
ToolParam limit_param() { return {"limit", ParamType::Integer, false, 50}; }

// Null and absent texts mean "not given".
std::optional<std::string> optional_arg(const Json& args, const char* name) {
  const Json& value = args.at(name);
  if (value.is_null()) return std::nullopt;
  return value.get<std::string>();
}
std::string text_arg(const Json& args, const char* name) { return args.at(name).get<std::string>(); }

}  // namespace

ServerIdentity bridge_identity() {
  return {"velmora-report-ai", "1.0.0",
          "Velmora本机报表 MCP：只读本地 SQLite。回答经营问题前必须先调用工具取数；数字只能来自工具返回。"
          "单店可不提店名；多店须带 store_ids 或店名对应的 id。"};
}

void register_report_tools(McpServer& server, ReportTools& tools) {
  server.add_tool({"list_local_stores", "列出本地库中出现过的店铺 id/名称", {},
                   [&tools](const Json&) { return tools.list_local_stores(); }});
  server.add_tool({"data_coverage",
                   "查看指定日期区间各报表是否已下载（覆盖天数）",
                   {required_text("start"), required_text("end"), optional_text("store_ids")},
                   [&tools](const Json& args) {
                     return tools.data_coverage(text_arg(args, "start"), text_arg(args, "end"),
                                                optional_arg(args, "store_ids"));
                   }});
  (void)text_with_default;
  (void)limit_param;
}

}  // namespace tabrix::bridge
