#pragma once
// The payment lines and the payment statistics as every surface registers them.
#include "reports/shared/report_descriptor.h"

namespace tabrix::reports::payments {

const ReportDescriptor& payments_report();
const ReportDescriptor& payment_statistics_report();

}  // namespace tabrix::reports::payments
