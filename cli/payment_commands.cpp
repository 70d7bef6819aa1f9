// `download payments`, `report payments` and `report payment-stats`: the payment lines and the
// payment statistics from scripts. `report payments` prints every matching line as the screen's
// "export all" writes it (numbered from 1); `report payment-stats` every row and the total row.
#include <ostream>

#include "cli/command_table.h"
#include "cli/report_cli_support.h"
#include "reports/payments/payment_flow_data_service.h"
#include "reports/payments/payment_rows.h"
#include "reports/payments/payment_schema.h"
#include "reports/payments/payment_statistics_data_service.h"
#include "reports/shared/record_fields.h"

namespace tabrix::cli {

namespace {

using reports::payments::PaymentFlowDataService;
using reports::payments::PaymentStatisticsDataService;

// The --group-by value, "pay_name" when absent; nothing (reason printed) for an unknown one.
std::optional<std::string> group_by_option(const std::vector<std::string>& args, std::ostream& err) {
  // The default stands when the option is missing, and a repeated --group-by leaves its last value
  // here. The loop stops one short of the end, so a trailing --group-by without a value is not
  // read past the array.
  std::string group_by = "pay_name";
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--group-by") group_by = args[i + 1];
  }
  // checked_grouping is called only for its exception. The plain text is what gets returned, and
  // report_payment_stats converts it again when it builds the headings.
  try {
    reports::payments::checked_grouping(group_by);
  } catch (const std::invalid_argument& error) {
    err << error.what() << "\n" << usage_text(kPaymentStatisticsReportHelp) << "\n";
    return std::nullopt;
  }
  return group_by;
}

}  // namespace

// Without --force the service is asked to ensure the days of the range; with it, to download them
// again. The stores and the progress callback are the same for both.
int download_payments(CliSession& session, const std::vector<std::string>& args) {
  return run_report_download(session, args, kPaymentsDownloadHelp, [](const DownloadJob& job) {
    PaymentFlowDataService service(job.client, job.database);
    if (job.force) {
      service.force_redownload_data(job.range.from, job.range.to, job.progress, job.store_list);
    } else {
      service.ensure_daily_data(job.range.from, job.range.to, job.progress, job.store_list);
    }
  });
}

int report_payments(CliSession& session, const std::vector<std::string>& args) {
  return run_report_query(
      session, args, {"--sales-no", "--pay-name", "--posid", "--cashier"}, kPaymentsReportHelp,
      reports::payments::kFlowMarkerTable, [](const QueryJob& job) {
        PaymentFlowDataService service(job.client, job.database);
        reports::payments::PaymentLineFilters filters;
        filters.sales_no = filter_option(job.options, "--sales-no");
        filters.pay_name = filter_option(job.options, "--pay-name");
        filters.pos_id = filter_option(job.options, "--posid");
        filters.cashier_name = filter_option(job.options, "--cashier");
        // The logged-in store is read only when no ids were collected. That happens without
        // --stores (or with an empty "all" list), and run_report_query has logged in for both
        // cases, so auth() is not consulted for a run with named stores.
        const std::string own = job.store_ids.empty() ? job.client.auth().store_id : std::string();
        auto page = service.get_payment_flow_data(job.range.from, job.range.to, own, filters, 1, std::nullopt,
                                                  job.store_ids);
        // As the screen's "export all": every matching line, numbered from 1.
        long long number = 1;
        // The number is written into the records themselves, so this has to happen before they are
        // moved into the output below.
        for (auto& row : page.records) row.set("序号", std::to_string(number++));
        return QueryOutput{reports::payments::payment_flow_headings(), std::move(page.records)};
      });
}

int report_payment_stats(CliSession& session, const std::vector<std::string>& args) {
  // The grouping is checked before run_report_query, so an unknown value ends with the usage exit
  // code before any login or database access.
  const auto group_by = group_by_option(args, session.io().err);
  if (!group_by) return kExitUsage;
  // --group-by is still listed as a known option although its value has been read, because the
  // command line is parsed again inside. The lambda may hold group_by by reference since
  // run_report_query calls it before returning.
  return run_report_query(
      session, args, {"--group-by", "--pay-name", "--sales-type", "--cashier", "--posid"}, kPaymentStatisticsReportHelp,
      reports::payments::kFlowMarkerTable, [&group_by](const QueryJob& job) {
        PaymentStatisticsDataService service(job.database, &job.client);
        reports::payments::StatisticsFilters filters;
        filters.pay_name = filter_option(job.options, "--pay-name");
        filters.sales_type = filter_option(job.options, "--sales-type");
        filters.cashier_name = filter_option(job.options, "--cashier");
        filters.posid = filter_option(job.options, "--posid");
        auto result = service.get_statistics_data(job.range.from, job.range.to, job.store_ids, *group_by, filters,
                                                  job.decimal_places);
        // The columns depend on the grouping, so the headings are built from the same text that
        // the query was given.
        return QueryOutput{
            reports::payments::statistics_headings(reports::payments::checked_grouping(*group_by)),
            std::move(result.records)};
      });
}

}  // namespace tabrix::cli
