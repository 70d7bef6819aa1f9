#pragma once
// The sales order lines and the sales orders as every surface registers them.
#include "reports/shared/report_descriptor.h"

namespace tabrix::reports::orders {

const ReportDescriptor& order_lines_report();
const ReportDescriptor& orders_report();

}  // namespace tabrix::reports::orders
