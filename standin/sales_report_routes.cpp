// The sales summary endpoints: category summary and item summary of a store's day.
#include "standin/category_view.h"
#include "standin/item_summary_view.h"
#include "standin/server_state.h"

namespace tabrix::standin {

namespace {

Json bad_window() { return service_error(400, "startDate或endDate格式不正确"); }

Json category_answer(const ReportRequest& request) {
  auto window = request.window("startDate", "endDate");
  if (!window) return bad_window();
  // The category answer keeps its page inside `data`; a closed day still has its "合计" line.
  return data_wrapped_answer(slice_page(category_summary_records(*window), request.page, request.limit),
                             request.paging);
}

Json item_answer(const ReportRequest& request) {
  auto window = request.window("startDate", "endDate");
  if (!window) return bad_window();
  const auto all = item_summary_records(*window);
  if (all.empty()) {
    // A day without sales: the service answers success with no data at all.
    Json answer{{"code", 0}, {"msg", "success"}, {"success", true}};
    answer["data"] = nullptr;
    return answer;
  }
  PageSlice slice = slice_page(all, request.page, request.limit);
  if (!slice.records.empty()) slice.records.push_back(item_page_subtotal(slice.records));
  return top_level_answer(slice, request.paging);
}

}  // namespace

void add_sales_report_routes(StandinServer& server) {
  server.add_report_endpoint(kCategoryPath, "storeId", PagingStyle::PagesAndTotal, category_answer);
  server.add_report_endpoint(kItemSummaryPath, "storeId", PagingStyle::PagesAndTotal, item_answer);
}

}  // namespace tabrix::standin
