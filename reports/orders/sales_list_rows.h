#pragma once
// The report rows of the sales order list: one per document, keyed by the Chinese headings.
#include <string>
#include <utility>
#include <vector>

#include "common/json.h"
#include "store/db_value.h"
#include "store/report_row.h"

namespace tabrix::reports::orders {

// "店铺名称", "销售单号", … "销项税额", in display order (45 headings).
const std::vector<std::string>& sales_list_headings();
// (heading, column) of the twenty amounts the total row sums, in display order.
const std::vector<std::pair<std::string, std::string>>& sales_list_total_headings();

// A stored document: texts as stored, amounts unformatted, the type code as its name.
store::ReportRow sales_list_row(const store::DbRow& document);
// A document as the cloud answers it, under the same headings and rules.
store::ReportRow sales_list_row_from_api(const Json& record);

}  // namespace tabrix::reports::orders
