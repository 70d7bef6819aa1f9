// `download store-profit` and `report store-profit`: the store gross-profit report from
// scripts, with every store line and then the total line, as the screen's export writes them.
#include <limits>

#include "cli/command_table.h"
#include "cli/report_cli_support.h"
#include "reports/store_profit/store_profit_data_service.h"
#include "reports/store_profit/store_profit_rows.h"
#include "reports/store_profit/store_profit_schema.h"

namespace tabrix::cli {

namespace {

using reports::store_profit::StoreProfitDataService;

}  // namespace

int download_store_profit(CliSession& session, const std::vector<std::string>& args) {
  return run_report_download(session, args, kStoreProfitDownloadHelp, [](const DownloadJob& job) {
    StoreProfitDataService service(job.client, job.database);
    if (job.force) {
      service.force_redownload_data(job.range.from, job.range.to, job.progress, job.store_list);
    } else {
      service.ensure_daily_data(job.range.from, job.range.to, job.progress, job.store_list);
    }
  });
}

int report_store_profit(CliSession& session, const std::vector<std::string>& args) {
  return run_report_query(session, args, {}, kStoreProfitReportHelp, reports::store_profit::kMarkerTable, [](const QueryJob& job) {
    StoreProfitDataService service(job.client, job.database);
    const auto page = service.get_store_profit_data(job.range.from, job.range.to, 1, std::numeric_limits<int>::max(),
                                                    job.store_ids);
    return QueryOutput{reports::store_profit::store_profit_headings(), reports::store_profit::page_rows(page)};
  });
}

}  // namespace tabrix::cli
