#pragma once
// Every report, registered once, in menu order. The menu and screens, `tabrix-cli download` and
// `report`, the bulk download, the bridge's tools and its data coverage iterate over this list:
// a new report is its folder plus one line in report_registry.cpp.
#include <string_view>
#include <vector>

#include "reports/shared/report_descriptor.h"

namespace tabrix::reports {

const std::vector<const ReportDescriptor*>& report_registry();

// The report of an id ("item-sales"); nullptr for an id nobody registered.
const ReportDescriptor* find_report(std::string_view id);

}  // namespace tabrix::reports
