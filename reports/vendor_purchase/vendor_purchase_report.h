#pragma once
// The vendor purchase report as every surface registers it.
#include "reports/shared/report_descriptor.h"

namespace tabrix::reports::vendor_purchase {

const ReportDescriptor& vendor_purchase_report();

}  // namespace tabrix::reports::vendor_purchase
