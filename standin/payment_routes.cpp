// The payment flow endpoint: the payment lines of a store's window, filtered and paged.
#include <memory>

#include "standin/payment_flow_view.h"
#include "standin/server_state.h"
#include "standin/window_cache.h"

namespace tabrix::standin {

namespace {

// A window's payment lines and their summary when no filter leaves one out.
struct PaymentLines {
  // The filters answer with positions into all.records, so the order made when the lines were
  // built must stay as it is.
  RecordTexts all;
  Json summary;
};

// The window's full set of lines comes from the cache, while filters, page bounds and sums over a
// filtered set are worked out anew for the request.
std::string payment_answer(StandinServer& server, WindowCache<PaymentLines>& cache, const ReportRequest& request) {
  auto window = request.window("startDate", "endDate");
  if (!window) return service_error(400, "startDate或endDate格式不正确").dump();
  PaymentViewOptions options;
  // The window's first date alone decides, so a marked day later in a longer window does not set
  // the flag.
  options.bad_amount = server.bad_amount_days().count(window->first_date) > 0;
  const PaymentFilters filters{request.request.param("noOrCode"), request.request.param("posId"),
                               request.request.param("payName"), request.request.param("cashierName"),
                               request.request.param("salesType")};
  // The flag is part of the key because one window gives different lines with and without the bad
  // amount.
  const auto lines = cache.get(*window, options.bad_amount ? 1 : 0, [&] {
    RecordTexts all(payment_flow_records(*window, options));
    // payment_summary takes positions, so the unfiltered sum needs the full list 0 to n - 1.
    std::vector<std::size_t> every(all.records.size());
    for (std::size_t n = 0; n < every.size(); ++n) every[n] = n;
    Json summary = payment_summary(all.records, every);
    return PaymentLines{std::move(all), std::move(summary)};
  });
  const RecordTexts& all = lines->all;
  const auto kept = filter_payment_records(all.records, filters);

  // The page object itself, without code or msg.
  Json answer = Json::object();
  // The bounds count the kept lines, so total and pages describe the filtered set.
  const PageBounds page = page_bounds(static_cast<long long>(kept.size()), request.page, request.limit);
  if (request.paging != PagingStyle::Neither) answer["total"] = page.total;
  answer["size"] = page.limit;
  if (request.paging == PagingStyle::PagesAndTotal) answer["pages"] = page.pages;
  answer["current"] = page.page;
  // A day without lines leaves `records` out altogether.
  if (!kept.empty()) answer["records"] = Json::array();
  // The filter returns positions of all.records, so an equal count means nothing was left out and
  // the cached summary holds.
  if (kept.empty()) answer["summary"] = Json::object();
  else if (kept.size() == all.records.size()) answer["summary"] = lines->summary;
  else answer["summary"] = payment_summary(all.records, kept);
  // A page without records gets no summary line; past the last page `records` stays an empty
  // array.
  if (page.first == page.last) return answer.dump();
  const Json summary_line = payment_page_summary_line(page_records(all, kept, page));
  return with_records_text(answer, page_records_text(all, kept, page, &summary_line));
}

}  // namespace

void add_payment_routes(StandinServer& server) {
  // The handler shares ownership of the cache, which keeps it alive after this function returns;
  // the server is held by reference and must outlive the handler.
  auto cache = std::make_shared<WindowCache<PaymentLines>>();
  server.add_report_text_endpoint(kPaymentFlowPath, "storeIds", PagingStyle::PagesAndTotal,
                                  [&server, cache](const ReportRequest& request) {
                                    return payment_answer(server, *cache, request);
                                  });
}

}  // namespace tabrix::standin
