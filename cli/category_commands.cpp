// `download category` and `report category`: the category sales report from scripts, with the
// same rows, order and total row as the screen's export.
#include <ostream>

#include "cli/command_table.h"
#include "cli/report_cli_support.h"
#include "reports/category/category_rows.h"
#include "reports/category/category_schema.h"
#include "reports/category/sales_data_service.h"
#include "reports/shared/record_fields.h"

namespace tabrix::cli {

namespace {

using reports::category::SalesDataService;

}  // namespace

// The shared helper takes the arguments and help text and calls back with a ready job; only the
// choice of service call is made here.
int download_category(CliSession& session, const std::vector<std::string>& args) {
  return run_report_download(session, args, kCategoryDownloadHelp, [](const DownloadJob& job) {
    SalesDataService service(job.client, job.database);
    // Both branches pass the same range, progress and store list; force alone decides whether days
    // already stored are downloaded again.
    if (job.force) {
      service.force_redownload_data(job.range.from, job.range.to, job.progress, job.store_list);
    } else {
      service.ensure_daily_data(job.range.from, job.range.to, job.progress, job.store_list);
    }
  });
}

// Names --filter as the option this report adds to the shared ones, and hands over its marker
// table. The callback then answers in one of two forms, a daily series or a table of rows.
int report_category(CliSession& session, const std::vector<std::string>& args) {
  return run_report_query(session, args, {"--filter"}, kCategoryReportHelp, reports::category::kMarkerTable,
                          [](const QueryJob& job) {
                            SalesDataService service(job.client, job.database);
                            // Trimmed once for both forms, so spaces around the filter text make
                            // no difference to either.
                            const std::string filter = reports::trimmed(job.options.value("--filter"));
                            // A series leaves before any headings or rows are set, so the output
                            // holds the series alone.
                            if (job.series) {
                              QueryOutput output;
                              output.series = service.get_daily_series(job.range.from, job.range.to, job.store_ids,
                                                                       job.decimal_places, filter);
                              return output;
                            }
                            // The aggregated rows go through display_order before they are output,
                            // which puts them in the order the screen shows.
                            QueryOutput output{reports::category::category_headings(),
                                               reports::category::display_order(service.get_aggregated_data(
                                                   job.range.from, job.range.to, job.store_ids, job.decimal_places,
                                                   job.store_list, filter))};
                            output.xlsx.sheet_name = "销售分类统计";
                            // Passed as a function, so the total row can be told from the others
                            // when the workbook is written.
                            output.xlsx.is_total = reports::category::is_total_row;
                            return output;
                          });
}

}  // namespace tabrix::cli
