// The purchasing endpoints: the vendor summary and the item stock flow of a store's window.
#include "standin/purchase_view.h"
#include "standin/server_state.h"

namespace tabrix::standin {

namespace {

// One page of the answer, closed by the "合计" line, in the window's envelope.
Json paged_answer(const SalesWindow& window, const PurchaseAnswer& all, const ReportRequest& request) {
  // The total line is added after slicing, so it does not count as a record. A full page therefore
  // carries one entry more than the limit, and an empty page has no total line.
  PageSlice slice = slice_page(all.records, request.page, request.limit);
  if (!slice.records.empty()) slice.records.push_back(all.total_line);
  // The envelope depends on the window and not on the page, so the pages of one window share it.
  return purchase_answer_in_data(window) ? data_wrapped_answer(slice, request.paging)
                                         : top_level_answer(slice, request.paging);
}

}  // namespace

// The handlers keep a reference to the plants, which must outlive them. They read it at each
// request, so a plant added later shows in the next answer.
void add_purchase_routes(StandinServer& server, const PurchasePlants& plants) {
  server.add_report_endpoint(kVendorPurchasePath, "storeId", PagingStyle::PagesAndTotal,
                             [&plants](const ReportRequest& request) {
                               auto window = request.window("startTime", "endTime");
                               if (!window) return service_error(400, "startTime或endTime格式不正确");
                               return paged_answer(*window, vendor_purchase_answer(*window, plants), request);
                             });
  server.add_report_endpoint(kItemFlowPath, "storeId", PagingStyle::PagesAndTotal,
                             [&plants](const ReportRequest& request) {
                               const std::string order_type = request.request.param("orderType");
                               // An empty type passes because item_flow_answer takes it as
                               // "CInReturn". An unknown type is refused before the dates are
                               // looked at.
                               if (!order_type.empty() && !is_order_type(order_type)) {
                                 return service_error(400, "不支持的单据类型");
                               }
                               auto window = request.window("startDate", "endDate");
                               if (!window) return service_error(400, "startDate或endDate格式不正确");
                               return paged_answer(*window, item_flow_answer(*window, order_type, plants), request);
                             });
}

}  // namespace tabrix::standin
