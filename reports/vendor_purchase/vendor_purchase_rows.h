#pragma once
// The vendor purchase report's rows as the screen shows them and its export writes them.
#include <string>
#include <vector>

#include "common/json.h"
#include "store/report_row.h"

namespace tabrix::reports::vendor_purchase {

// The twenty headings of the table and the CSV file, in order.
const std::vector<std::string>& vendor_purchase_headings();

// A figure of a page map as the purchasing screens show it: absent or not a number gives the
// empty text, otherwise the double with exactly `places` decimals (ties to even).
std::string fixed_figure_text(const Json& value, int places);

// Report rows of aggregated records ("序号" from first_number on), followed by the total row
// ("店铺名称" "合计") when there are records and totals.
std::vector<store::ReportRow> vendor_purchase_rows(const std::vector<Json>& records, const Json& totals, int places,
                                                   long long first_number);

bool is_vendor_purchase_total_row(const store::ReportRow& row);

}  // namespace tabrix::reports::vendor_purchase
