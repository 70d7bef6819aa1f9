#pragma once
// The item gross-profit report as every surface registers it.
#include "reports/shared/report_descriptor.h"

namespace tabrix::reports::item_profit {

const ReportDescriptor& item_profit_report();

}  // namespace tabrix::reports::item_profit
