#pragma once
// The report rows of the payment flow: one per payment line, keyed by the Chinese headings.
#include <string>
#include <vector>

#include "common/json.h"
#include "store/db_value.h"
#include "store/report_row.h"

namespace tabrix::reports::payments {

// "序号", "店铺名称", … "其它备注", in display order.
const std::vector<std::string>& payment_flow_headings();

// A stored line: texts as stored, the amounts unformatted, "是"/"否" for the two flags.
store::ReportRow payment_flow_row(const store::DbRow& line);
// A line as the cloud answers it, under the same headings and rules.
store::ReportRow payment_flow_row_from_api(const Json& record);

}  // namespace tabrix::reports::payments
