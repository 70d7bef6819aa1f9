#pragma once
// The item flow and its reconciliation with the vendor purchases as every surface registers them.
#include "reports/shared/report_descriptor.h"

namespace tabrix::reports::item_flow {

const ReportDescriptor& item_flow_report();
const ReportDescriptor& reconcile_report();

}  // namespace tabrix::reports::item_flow
