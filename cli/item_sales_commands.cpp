// `download item-sales` and `report item-sales`: the item sales report from scripts, with the
// rows the screen's "全部" export writes (data rows numbered from 1, then the total row).
#include <ostream>

#include "cli/command_table.h"
#include "cli/report_cli_support.h"
#include "reports/item_sales/item_report_rows.h"
#include "reports/item_sales/item_sales_data_service.h"
#include "reports/item_sales/item_sales_schema.h"
#include "reports/shared/record_fields.h"

namespace tabrix::cli {

namespace {

using reports::item_sales::ItemSalesDataService;

}  // namespace

int download_item_sales(CliSession& session, const std::vector<std::string>& args) {
  // The callback builds its service from the job's client and database, so nothing of it is kept
  // between runs.
  return run_report_download(session, args, kItemSalesDownloadHelp, [](const DownloadJob& job) {
    ItemSalesDataService service(job.client, job.database);
    // Both calls take the same range, progress callback and store list; the flag decides only
    // whether days already downloaded are fetched again.
    if (job.force) {
      service.force_redownload_data(job.range.from, job.range.to, job.progress, job.store_list);
    } else {
      service.ensure_daily_data(job.range.from, job.range.to, job.progress, job.store_list);
    }
  });
}

int report_item_sales(CliSession& session, const std::vector<std::string>& args) {
  // The marker table passed here belongs to item sales, so it has to be the one of the service
  // used in the callback.
  return run_report_query(session, args, {"--item-code", "--vendor"}, kItemSalesReportHelp, reports::item_sales::kMarkerTable,
                          [](const QueryJob& job) {
                            ItemSalesDataService service(job.client, job.database);
                            // With --series the callback returns early: only the daily totals are
                            // filled in, and headings and rows stay empty. The item and vendor
                            // filters apply here just as they do to the table, so both outputs
                            // cover the same selection.
                            if (job.series) {
                              QueryOutput output;
                              output.series = service.get_daily_series(
                                  job.range.from, job.range.to, job.store_ids, job.decimal_places,
                                  filter_option(job.options, "--item-code"), filter_option(job.options, "--vendor"));
                              return output;
                            }
                            // The sorted rows are kept in a local because they are needed twice
                            // below, as the data and for the count that makes the numbering span
                            // all of them.
                            const auto rows = reports::sort_item_rows_for_display(service.get_aggregated_data(
                                job.range.from, job.range.to, job.store_ids, job.decimal_places, job.store_list,
                                filter_option(job.options, "--item-code"), filter_option(job.options, "--vendor")));
                            // As the screen's "全部" export: data rows numbered from 1, then the total row.
                            QueryOutput output{reports::item_sales::item_report_headings(),
                                               reports::numbered_item_rows(rows, 0, rows.size())};
                            output.xlsx.sheet_name = "商品销售统计";
                            // Passed as a function, so the total row is recognised by its content
                            // and not by its position.
                            output.xlsx.is_total = reports::is_item_total_row;
                            return output;
                          });
}

}  // namespace tabrix::cli
