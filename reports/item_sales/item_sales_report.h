#pragma once
// The item sales report as every surface registers it.
#include "reports/shared/report_descriptor.h"

namespace tabrix::reports::item_sales {

const ReportDescriptor& item_sales_report();

}  // namespace tabrix::reports::item_sales
