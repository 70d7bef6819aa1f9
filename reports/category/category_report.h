#pragma once
// The category sales report as every surface registers it.
#include "reports/shared/report_descriptor.h"

namespace tabrix::reports::category {

const ReportDescriptor& category_report();

}  // namespace tabrix::reports::category
