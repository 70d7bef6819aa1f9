/*
 * Describes the bridge to MCP clients and publishes the report operations as tools. Each
 * registration pairs a name, a description and a parameter list with a handler that unpacks the
 * JSON arguments and calls ReportTools. The handlers keep a reference to that object and run
 * later, when a client calls the tool. Names and descriptions reach the assistant through
 * tools/list, in the order of registration here.
 */
#include "ai_bridge/bridge_tools.h"

namespace tabrix::bridge {

namespace {

// The third field marks a parameter as required and the fourth holds its default. A required
// parameter has no default, so its null there is only a filler.
ToolParam required_text(const char* name) { return {name, ParamType::Text, true, nullptr}; }
// Not required and without a default; the handler reads it through optional_arg, which turns null
// into nullopt.
ToolParam optional_text(const char* name) { return {name, ParamType::OptionalText, false, nullptr}; }
ToolParam text_with_default(const char* name, const char* value) { return {name, ParamType::Text, false, value}; }
// Shared by the query tools so that they agree on the name and on 50 rows when the client names no
// limit.
ToolParam limit_param() { return {"limit", ParamType::Integer, false, 50}; }

// Null and absent texts mean "not given".
std::optional<std::string> optional_arg(const Json& args, const char* name) {
  // at() throws when the key is missing, so an optional parameter the client left out has to
  // arrive here as null.
  const Json& value = args.at(name);
  if (value.is_null()) return std::nullopt;
  return value.get<std::string>();
}
// Throws when the key is missing or the value is not a string, so it suits only parameters that
// are required or have a default.
std::string text_arg(const Json& args, const char* name) { return args.at(name).get<std::string>(); }

}  // namespace

// The instructions go out in the initialize result. They tell the assistant to fetch data before
// answering business questions, to take figures only from tool results, and to pass store_ids when
// several stores are involved.
ServerIdentity bridge_identity() {
  return {"velmora-report-ai", "1.0.0",
          "Velmora本机报表 MCP：只读本地 SQLite。回答经营问题前必须先调用工具取数；数字只能来自工具返回。"
          "单店可不提店名；多店须带 store_ids 或店名对应的 id。"};
}

void register_report_tools(McpServer& server, ReportTools& tools) {
  // This tool and data_coverage are registered without a condition, so a client can look up stores
  // and downloaded days even when no report source is set.
  server.add_tool({"list_local_stores", "列出本地库中出现过的店铺 id/名称", {},
                   [&tools](const Json&) { return tools.list_local_stores(); }});
  server.add_tool({"data_coverage",
                   "查看指定日期区间各报表是否已下载（覆盖天数）",
                   {required_text("start"), required_text("end"), optional_text("store_ids")},
                   [&tools](const Json& args) {
                     // Arguments are passed by position, and start and end are both texts, so
                     // swapping them would still compile. The same holds for the handlers below.
                     return tools.data_coverage(text_arg(args, "start"), text_arg(args, "end"),
                                                optional_arg(args, "store_ids"));
                   }});
  // The query tools appear once their report's service feeds ReportTools.
  if (tools.sources().category_sales) {
    // The sources are tested once, during registration; one that is set later does not add its
    // tool. The names read in the handler must match those in the parameter list, since a misspelt
    // one shows up only when the tool is called.
    server.add_tool({"query_category_sales",
                     "销售分类汇总（分类名称/实收等），按本地已下载数据聚合",
                     {required_text("start"), required_text("end"), optional_text("store_ids"), limit_param()},
                     [&tools](const Json& args) {
                       return tools.query_category_sales(text_arg(args, "start"), text_arg(args, "end"),
                                                         optional_arg(args, "store_ids"), args.at("limit").get<long long>());
                     }});
  }
  if (tools.sources().item_sales) {
    // The description spells out the order_by values because the parameter is plain text, and this
    // layer passes the client's choice on without checking it. Left out, it means sales_amt_desc.
    server.add_tool({"query_item_sales",
                     "商品销售汇总。order_by: sales_amt_desc|qty_desc|qty_asc；qty_asc 可作滞销参考",
                     {required_text("start"), required_text("end"), optional_text("store_ids"),
                      optional_text("item_code"), optional_text("vendor_name"),
                      text_with_default("order_by", "sales_amt_desc"), limit_param()},
                     [&tools](const Json& args) {
                       return tools.query_item_sales(text_arg(args, "start"), text_arg(args, "end"),
                                                     optional_arg(args, "store_ids"), optional_arg(args, "item_code"),
                                                     optional_arg(args, "vendor_name"), text_arg(args, "order_by"),
                                                     args.at("limit").get<long long>());
                     }});
  }
  if (tools.sources().item_profit) {
    // Has no order_by, unlike the sales query: the description promises a fixed order from the
    // lowest margin up, so the limit keeps the least profitable items.
    server.add_tool({"query_profit",
                     "商品毛利汇总，按毛利率从低到高排列，便于找出低毛利商品",
                     {required_text("start"), required_text("end"), optional_text("store_ids"),
                      optional_text("item_code"), optional_text("vendor_name"), limit_param()},
                     [&tools](const Json& args) {
                       return tools.query_profit(text_arg(args, "start"), text_arg(args, "end"),
                                                 optional_arg(args, "store_ids"), optional_arg(args, "item_code"),
                                                 optional_arg(args, "vendor_name"), args.at("limit").get<long long>());
                     }});
  }
  if (tools.sources().vendor_purchase) {
    server.add_tool({"query_vendor_purchase",
                     "供应商进货汇总（进货/退货数量与成本，按店铺×供应商），返回分页结构 total/records/summary",
                     {required_text("start"), required_text("end"), optional_text("store_ids"), limit_param()},
                     [&tools](const Json& args) {
                       return tools.query_vendor_purchase(text_arg(args, "start"), text_arg(args, "end"),
                                                          optional_arg(args, "store_ids"),
                                                          args.at("limit").get<long long>());
                     }});
  }
  if (tools.sources().item_flow) {
    // order_type defaults to CInReturn, the store purchase and return slips, which is also the
    // kind the reconciliation tool describes itself as comparing.
    server.add_tool({"query_item_flow",
                     "商品货流统计。order_type: CInReturn(门店进退货单)|CIn(门店进货单)|CReturn(供应商退货)|COut(普通出库单)",
                     {required_text("start"), required_text("end"), optional_text("store_ids"),
                      text_with_default("order_type", "CInReturn"), limit_param()},
                     [&tools](const Json& args) {
                       return tools.query_item_flow(text_arg(args, "start"), text_arg(args, "end"),
                                                    optional_arg(args, "store_ids"), text_arg(args, "order_type"),
                                                    args.at("limit").get<long long>());
                     }});
  }
  if (tools.sources().reconcile) {
    // Takes no limit, so its handler must not read one: at() would throw for the undeclared name.
    server.add_tool({"reconcile_flow_vs_purchase",
                     "按天对账：商品货流（门店进退货单）与供应商进货汇总的数量/成本差异，按店铺×日期及店铺×日期×供应商",
                     {required_text("start"), required_text("end"), optional_text("store_ids")},
                     [&tools](const Json& args) {
                       return tools.reconcile_flow_vs_purchase(text_arg(args, "start"), text_arg(args, "end"),
                                                               optional_arg(args, "store_ids"));
                     }});
  }
  if (tools.sources().payment_stats) {
    // group_by selects how the payments are summed; without it they are grouped by pay_name.
    server.add_tool({"query_payment_stats",
                     "收银/支付统计。group_by: pay_name|sales_type|cashier_pay|daily|daily_pay_name|posid",
                     {required_text("start"), required_text("end"), optional_text("store_ids"),
                      text_with_default("group_by", "pay_name"), limit_param()},
                     [&tools](const Json& args) {
                       return tools.query_payment_stats(text_arg(args, "start"), text_arg(args, "end"),
                                                        optional_arg(args, "store_ids"), text_arg(args, "group_by"),
                                                        args.at("limit").get<long long>());
                     }});
  }
}

}  // namespace tabrix::bridge
