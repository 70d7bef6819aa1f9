// `download order-lines` and `report order-lines`: the item lines of the sales documents from
// scripts. `report order-lines` prints every matching line as the screen's "export all" writes
// it ("序号" last, from 1).
#include "cli/command_table.h"
#include "cli/report_cli_support.h"
#include "reports/orders/sales_detail_data_service.h"
#include "reports/orders/sales_detail_rows.h"
#include "reports/orders/sales_order_schema.h"

namespace tabrix::cli {

namespace {

using reports::orders::SalesDetailDataService;

}  // namespace

int download_order_lines(CliSession& session, const std::vector<std::string>& args) {
  return run_report_download(session, args, kOrderLinesDownloadHelp, [](const DownloadJob& job) {
    SalesDetailDataService service(job.client, job.database);
    if (job.force) {
      service.force_redownload_data(job.range.from, job.range.to, job.progress, job.store_list);
    } else {
      service.ensure_daily_data(job.range.from, job.range.to, job.progress, job.store_list);
    }
  });
}

int report_order_lines(CliSession& session, const std::vector<std::string>& args) {
  return run_report_query(
      session, args, {"--sales-no", "--item-code", "--vendor", "--category"}, kOrderLinesReportHelp,
      reports::orders::kSalesDetailMarkerTable, [](const QueryJob& job) {
        SalesDetailDataService service(job.client, job.database);
        reports::orders::SalesDetailFilters filters;
        filters.sales_no = filter_option(job.options, "--sales-no");
        filters.item_code = filter_option(job.options, "--item-code");
        filters.vendor_name = filter_option(job.options, "--vendor");
        filters.cate_name = filter_option(job.options, "--category");
        auto rows = service.get_sales_detail_data(job.range.from, job.range.to, job.store_ids, filters);
        // As the screen's "export all": every matching line, "序号" added last from 1.
        long long number = 1;
        for (auto& row : rows) row.set("序号", std::to_string(number++));
        std::vector<std::string> headings = reports::orders::sales_detail_headings();
        headings.emplace_back("序号");
        return QueryOutput{std::move(headings), std::move(rows)};
      });
}

}  // namespace tabrix::cli
