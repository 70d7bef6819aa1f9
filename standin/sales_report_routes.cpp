// The sales summary endpoints: category summary and item summary of a store's day.
#include <memory>
#include <numeric>

#include "standin/category_view.h"
#include "standin/item_summary_view.h"
#include "standin/server_state.h"
#include "standin/window_cache.h"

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

std::string item_answer(WindowCache<RecordTexts>& cache, const ReportRequest& request) {
  auto window = request.window("startDate", "endDate");
  if (!window) return bad_window().dump();
  const auto all = cache.get(*window, 0, [&] { return RecordTexts(item_summary_records(*window)); });
  if (all->records.empty()) {
    // A day without sales: the service answers success with no data at all.
    Json answer{{"code", 0}, {"msg", "success"}, {"success", true}};
    answer["data"] = nullptr;
    return answer.dump();
  }
  std::vector<std::size_t> every(all->records.size());
  std::iota(every.begin(), every.end(), std::size_t{0});
  const PageBounds page = page_bounds(static_cast<long long>(every.size()), request.page, request.limit);
  const Json answer = top_level_answer(counts_only(page), request.paging);
  if (page.first == page.last) return answer.dump();
  const Json subtotal = item_page_subtotal(page_records(*all, every, page));
  return with_records_text(answer, page_records_text(*all, every, page, &subtotal));
}

}  // namespace

void add_sales_report_routes(StandinServer& server) {
  server.add_report_endpoint(kCategoryPath, "storeId", PagingStyle::PagesAndTotal, category_answer);
  auto items = std::make_shared<WindowCache<RecordTexts>>();
  server.add_report_text_endpoint(kItemSummaryPath, "storeId", PagingStyle::PagesAndTotal,
                                  [items](const ReportRequest& request) { return item_answer(*items, request); });
}

}  // namespace tabrix::standin
