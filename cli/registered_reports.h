#pragma once
// `download REPORT …`, `report REPORT …` and their help for a registered report
// (reports/catalog/report_registry.h).
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/cli_session.h"
#include "reports/shared/report_descriptor.h"

namespace tabrix::cli {

int run_registered_download(CliSession& session, const reports::ReportDescriptor& report,
                            const std::vector<std::string>& args);
int run_registered_report(CliSession& session, const reports::ReportDescriptor& report,
                          const std::vector<std::string>& args);
void print_registered_help(std::ostream& out, const reports::ReportDescriptor& report, bool download);

}  // namespace tabrix::cli
