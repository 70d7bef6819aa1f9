// `download orders` and `report orders`: the sales documents from scripts. `report orders`
// prints every matching document as the screen's "export all" writes it ("序号" last, from 1).
#include "cli/command_table.h"
#include "cli/report_cli_support.h"
#include "reports/orders/sales_list_data_service.h"
#include "reports/orders/sales_list_rows.h"
#include "reports/orders/sales_order_schema.h"

namespace tabrix::cli {

namespace {

using reports::orders::SalesListDataService;

}  // namespace

int download_orders(CliSession& session, const std::vector<std::string>& args) {
  return run_report_download(session, args, kOrdersDownloadHelp, [](const DownloadJob& job) {
    SalesListDataService service(job.client, job.database);
    if (job.force) {
      service.force_redownload_data(job.range.from, job.range.to, job.progress, job.store_list);
    } else {
      service.ensure_daily_data(job.range.from, job.range.to, job.progress, job.store_list);
    }
  });
}

int report_orders(CliSession& session, const std::vector<std::string>& args) {
  return run_report_query(
      session, args, {"--sales-no", "--member-card", "--payment"}, kOrdersReportHelp,
      reports::orders::kSalesListMarkerTable, [](const QueryJob& job) {
        SalesListDataService service(job.client, job.database);
        reports::orders::SalesListFilters filters;
        filters.sales_no = filter_option(job.options, "--sales-no");
        filters.cust_no = filter_option(job.options, "--member-card");
        filters.pay_name = filter_option(job.options, "--payment");
        const std::string own = job.store_ids.empty() ? job.client.auth().store_id : std::string();
        auto page = service.get_sales_list_data(job.range.from, job.range.to, own, filters, 1, std::nullopt,
                                                job.store_ids);
        // As the screen's "export all": every matching document, "序号" added last from 1.
        long long number = 1;
        for (auto& row : page.records) row.set("序号", std::to_string(number++));
        std::vector<std::string> headings = reports::orders::sales_list_headings();
        headings.emplace_back("序号");
        return QueryOutput{std::move(headings), std::move(page.records)};
      });
}

}  // namespace tabrix::cli
