// The payment flow endpoint: the payment lines of a store's window, filtered and paged.
#include "standin/payment_flow_view.h"
#include "standin/server_state.h"

namespace tabrix::standin {

namespace {

Json payment_answer(StandinServer& server, const ReportRequest& request) {
  auto window = request.window("startDate", "endDate");
  if (!window) return service_error(400, "startDate或endDate格式不正确");
  PaymentViewOptions options;
  options.bad_amount = server.bad_amount_days().count(window->first_date) > 0;
  const PaymentFilters filters{request.request.param("noOrCode"), request.request.param("posId"),
                               request.request.param("payName"), request.request.param("cashierName"),
                               request.request.param("salesType")};
  const auto all = filter_payment_records(payment_flow_records(*window, options), filters);

  // The page object itself, without code or msg.
  Json answer = Json::object();
  const PageSlice slice = slice_page(all, request.page, request.limit);
  if (request.paging != PagingStyle::Neither) answer["total"] = slice.total;
  answer["size"] = slice.limit;
  if (request.paging == PagingStyle::PagesAndTotal) answer["pages"] = slice.pages;
  answer["current"] = slice.page;
  if (!all.empty()) {
    // A day without lines leaves `records` out altogether.
    Json records = Json(slice.records);
    if (!slice.records.empty()) records.push_back(payment_page_summary_line(slice.records));
    answer["records"] = std::move(records);
  }
  answer["summary"] = all.empty() ? Json::object() : payment_summary(all);
  return answer;
}

}  // namespace

void add_payment_routes(StandinServer& server) {
  server.add_report_endpoint(kPaymentFlowPath, "storeIds", PagingStyle::PagesAndTotal,
                             [&server](const ReportRequest& request) { return payment_answer(server, request); });
}

}  // namespace tabrix::standin
