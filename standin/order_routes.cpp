// The sales order endpoints: the documents of a store's window and their item lines, filtered
// and paged, each page closed by the service's summary line.
#include <memory>

#include "standin/sales_order_view.h"
#include "standin/server_state.h"
#include "standin/window_cache.h"

namespace tabrix::standin {

namespace {

using RecordsCache = WindowCache<RecordTexts>;

// Only the first date of the window decides. A range that merely contains a listed day further on
// gets ordinary amounts.
OrderViewOptions order_options(StandinServer& server, const SalesWindow& window) {
  OrderViewOptions options;
  options.bad_amount = server.bad_amount_days().count(window.first_date) > 0;
  return options;
}

// Builds or fetches all records of the window, then filters, pages and writes them. Filtering
// comes after the cache, so requests with different filters or pages can share one set of records.
std::string document_answer(StandinServer& server, RecordsCache& cache, const ReportRequest& request) {
  auto window = request.window("startDate", "endDate");
  if (!window) return service_error(400, "startDate或endDate格式不正确").dump();
  const auto& query = request.request;
  const DocumentFilters filters{query.param("salesNo"), query.param("custNo"), query.param("payName")};
  const OrderViewOptions options = order_options(server, *window);
  // The flag goes into the lookup beside the window because it changes the records built. Without
  // it, a set with a bad amount could answer a request for ordinary ones.
  const auto all = cache.get(*window, options.bad_amount ? 1 : 0,
                             [&] { return RecordTexts(sales_document_records(*window, options)); });
  // Holds positions in all->records, not copies; the same positions pick the ready-made texts
  // further down.
  const auto kept = filter_document_records(all->records, filters);

  // The page object itself, without code or msg; a day without documents leaves `records` out.
  Json answer = Json::object();
  const PageBounds page = page_bounds(static_cast<long long>(kept.size()), request.page, request.limit);
  if (request.paging != PagingStyle::Neither) answer["total"] = page.total;
  answer["size"] = page.limit;
  if (request.paging == PagingStyle::PagesAndTotal) answer["pages"] = page.pages;
  answer["current"] = page.page;
  if (kept.empty()) return answer.dump();
  // The empty list has to be there: with_records_text() looks for it and puts the real records in
  // its place. A page past the end returns with it as it is, without a summary line.
  answer["records"] = Json::array();
  if (page.first == page.last) return answer.dump();
  // Sums this page alone, not the whole window. The line comes on top of the limit and is not part
  // of the total, so a full page of 10 carries 11 entries.
  const Json summary = document_page_summary_line(page_records(*all, kept, page));
  return with_records_text(answer, page_records_text(*all, kept, page, &summary));
}

// Follows the same steps as document_answer(), but wraps the page in "data" and keeps an empty
// record list when nothing matches.
std::string line_answer(StandinServer& server, RecordsCache& cache, const ReportRequest& request) {
  auto window = request.window("startDate", "endDate");
  if (!window) return service_error(400, "startDate或endDate格式不正确").dump();
  const auto& query = request.request;
  const LineFilters filters{query.param("salesNo"), query.param("itemCode"), query.param("vendorName"),
                            query.param("cateCode")};
  const OrderViewOptions options = order_options(server, *window);
  const auto all = cache.get(*window, options.bad_amount ? 1 : 0,
                             [&] { return RecordTexts(sales_line_records(*window, options)); });
  const auto kept = filter_line_records(all->records, filters);
  const PageBounds page = page_bounds(static_cast<long long>(kept.size()), request.page, request.limit);
  const Json answer = data_wrapped_answer(counts_only(page), request.paging);
  if (page.first == page.last) return answer.dump();
  const Json summary = line_page_summary_line(page_records(*all, kept, page));
  return with_records_text(answer, page_records_text(*all, kept, page, &summary));
}

}  // namespace

// The two endpoints need separate caches, since documents and lines of one window would share the
// same lookup values. The handlers hold the caches by shared pointer, which keeps them alive after
// this function returns; the server is held by reference and must outlive the handlers.
void add_order_routes(StandinServer& server) {
  auto documents = std::make_shared<RecordsCache>();
  auto lines = std::make_shared<RecordsCache>();
  server.add_report_text_endpoint(kSalesListPath, "storeId", PagingStyle::PagesAndTotal,
                                  [&server, documents](const ReportRequest& request) {
                                    return document_answer(server, *documents, request);
                                  });
  server.add_report_text_endpoint(kSalesDetailPath, "storeId", PagingStyle::PagesAndTotal,
                                  [&server, lines](const ReportRequest& request) {
                                    return line_answer(server, *lines, request);
                                  });
}

}  // namespace tabrix::standin
