// The sales order endpoints: the documents of a store's window and their item lines, filtered
// and paged, each page closed by the service's summary line.
#include "standin/sales_order_view.h"
#include "standin/server_state.h"

namespace tabrix::standin {

namespace {

OrderViewOptions order_options(StandinServer& server, const SalesWindow& window) {
  OrderViewOptions options;
  options.bad_amount = server.bad_amount_days().count(window.first_date) > 0;
  return options;
}

Json document_answer(StandinServer& server, const ReportRequest& request) {
  auto window = request.window("startDate", "endDate");
  if (!window) return service_error(400, "startDate或endDate格式不正确");
  const auto& query = request.request;
  const DocumentFilters filters{query.param("salesNo"), query.param("custNo"), query.param("payName")};
  const auto all = filter_document_records(sales_document_records(*window, order_options(server, *window)), filters);

  // The page object itself, without code or msg; a day without documents leaves `records` out.
  Json answer = Json::object();
  const PageSlice slice = slice_page(all, request.page, request.limit);
  if (request.paging != PagingStyle::Neither) answer["total"] = slice.total;
  answer["size"] = slice.limit;
  if (request.paging == PagingStyle::PagesAndTotal) answer["pages"] = slice.pages;
  answer["current"] = slice.page;
  if (!all.empty()) {
    Json records = Json(slice.records);
    if (!slice.records.empty()) records.push_back(document_page_summary_line(slice.records));
    answer["records"] = std::move(records);
  }
  return answer;
}

Json line_answer(StandinServer& server, const ReportRequest& request) {
  auto window = request.window("startDate", "endDate");
  if (!window) return service_error(400, "startDate或endDate格式不正确");
  const auto& query = request.request;
  const LineFilters filters{query.param("salesNo"), query.param("itemCode"), query.param("vendorName"),
                            query.param("cateCode")};
  const auto all = filter_line_records(sales_line_records(*window, order_options(server, *window)), filters);
  PageSlice slice = slice_page(all, request.page, request.limit);
  if (!slice.records.empty()) slice.records.push_back(line_page_summary_line(slice.records));
  return data_wrapped_answer(slice, request.paging);
}

}  // namespace

void add_order_routes(StandinServer& server) {
  server.add_report_endpoint(kSalesListPath, "storeId", PagingStyle::PagesAndTotal,
                             [&server](const ReportRequest& request) { return document_answer(server, request); });
  server.add_report_endpoint(kSalesDetailPath, "storeId", PagingStyle::PagesAndTotal,
                             [&server](const ReportRequest& request) { return line_answer(server, request); });
}

}  // namespace tabrix::standin
