#pragma once
// The store gross-profit report as every surface registers it.
#include "reports/shared/report_descriptor.h"

namespace tabrix::reports::store_profit {

const ReportDescriptor& store_profit_report();

}  // namespace tabrix::reports::store_profit
