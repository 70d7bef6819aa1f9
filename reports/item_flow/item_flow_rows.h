#pragma once
// The item flow report's order types and its rows as the screen shows them and its export
// writes them.
#include <string>
#include <vector>

#include "common/json.h"
#include "store/report_row.h"

namespace tabrix::reports::item_flow {

struct OrderType {
  const char* label;  // what screens show and reconciliation writes as "统计方式"
  const char* value;  // what the service and the tables take
};
// "门店进退货单" CInReturn, "门店进货单" CIn, "供应商退货" CReturn, "普通出库单" COut.
const std::vector<OrderType>& order_types();
// The label of a value; the value itself when it is none of the four.
std::string order_type_label(const std::string& value);
// The value of a label; "CInReturn" for any other text.
std::string order_type_of_label(const std::string& label);

// The eighteen headings of the table and the CSV file, in order.
const std::vector<std::string>& item_flow_headings();

// Report rows of aggregated records ("序号" from first_number on), then the total row
// ("店铺名称" "合计", only the summed columns filled) when there are records and totals.
std::vector<store::ReportRow> item_flow_rows(const std::vector<Json>& records, const Json& totals, int places,
                                             long long first_number);

bool is_item_flow_total_row(const store::ReportRow& row);

}  // namespace tabrix::reports::item_flow
