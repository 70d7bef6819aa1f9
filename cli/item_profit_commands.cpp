// `download item-profit` and `report item-profit`: the item gross-profit report from scripts,
// with the rows the screen's "全部" export writes (data rows numbered from 1, then the total row).
#include "cli/command_table.h"
#include "cli/report_cli_support.h"
#include "reports/item_profit/item_profit_rows.h"
#include "reports/item_profit/item_profit_schema.h"
#include "reports/item_profit/profit_data_service.h"
#include "reports/shared/item_rows.h"

namespace tabrix::cli {

namespace {

using reports::item_profit::ProfitDataService;

}  // namespace

int download_item_profit(CliSession& session, const std::vector<std::string>& args) {
  // The shared helper receives the arguments and help text and hands back a job with the range,
  // stores and progress callback; only the choice of service call is specific to this report.
  return run_report_download(session, args, kItemProfitDownloadHelp, [](const DownloadJob& job) {
    ProfitDataService service(job.client, job.database);
    // A forced job fetches every day of the range again, while the other call fills in what is not
    // there yet.
    if (job.force) {
      service.force_redownload_data(job.range.from, job.range.to, job.progress, job.store_list);
    } else {
      service.ensure_daily_data(job.range.from, job.range.to, job.progress, job.store_list);
    }
  });
}

int report_item_profit(CliSession& session, const std::vector<std::string>& args) {
  // The two names listed here are this report's own filters, read back in the callback through
  // filter_option.
  return run_report_query(session, args, {"--item-code", "--vendor"}, kItemProfitReportHelp, reports::item_profit::kMarkerTable,
                          [](const QueryJob& job) {
                            ProfitDataService service(job.client, job.database);
                            // Sorting comes before numbering, so the row numbers follow the order
                            // in which the rows are printed.
                            const auto rows = reports::sort_item_rows_for_display(service.get_aggregated_data(
                                job.range.from, job.range.to, job.store_ids, job.decimal_places, job.store_list,
                                filter_option(job.options, "--item-code"), filter_option(job.options, "--vendor")));
                            QueryOutput output{reports::item_profit::profit_report_headings(),
                                               reports::numbered_item_rows(rows, 0, rows.size())};
                            // Only the Excel output uses these two settings; is_total is the test
                            // that tells the total row from the data rows.
                            output.xlsx.sheet_name = "商品毛利统计";
                            output.xlsx.is_total = reports::is_item_total_row;
                            return output;
                          });
}

}  // namespace tabrix::cli
