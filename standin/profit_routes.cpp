// The gross-profit endpoints: item profit of a store's window and store profit per store.
#include <map>
#include <memory>
#include <mutex>

#include "standin/profit_view.h"
#include "standin/server_state.h"

namespace tabrix::standin {

namespace {

Json bad_window() { return service_error(400, "时间参数格式不正确"); }

// The service renamed one item after the first time a day was asked for: every later first
// page of that store and day carries the new name.
class RenameAfterFirstAsk {
 public:
  bool renamed(int store, const std::string& date, int page) {
    std::lock_guard lock(mutex_);
    int& asks = asks_[{store, date}];
    if (page == 1) ++asks;
    return asks > 1;
  }

 private:
  std::mutex mutex_;
  std::map<std::pair<int, std::string>, int> asks_;
};

Json item_profit_answer(const ReportRequest& request, RenameAfterFirstAsk& renames) {
  auto window = request.local_time_window("starttime", "endTime", request.store);
  if (!window) return bad_window();
  const bool renamed = renames.renamed(request.store, window->first_date, request.page);
  const auto all = item_profit_records(*window, renamed);
  if (all.empty()) {
    // A closed day: success without records.
    Json answer{{"code", 0}, {"msg", "success"}, {"success", true}, {"total", 0}};
    answer["records"] = nullptr;
    return answer;
  }
  PageSlice slice = slice_page(all, request.page, request.limit);
  // The service's "合计" line closes the last page; the total does not count it.
  if (request.page == slice.pages) slice.records.push_back(item_profit_total_line(*window));
  return top_level_answer(slice, request.paging);
}

Json store_profit_answer(const ReportRequest& request) {
  std::vector<Json> lines;
  for (int store : request.stores) {
    auto window = request.local_time_window("startTime", "endTime", store);
    if (!window) return bad_window();
    for (auto& line : store_profit_records(*window)) lines.push_back(std::move(line));
  }
  if (lines.empty()) {
    // Nothing sold: the page carries no records key at all.
    return Json{{"code", 0}, {"msg", "success"}, {"success", true}, {"total", 0}, {"size", request.limit},
                {"current", request.page}, {"pages", 0}, {"summary", Json::object()}};
  }
  PageSlice slice = slice_page(lines, request.page, request.limit);
  if (request.page == slice.pages) slice.records.push_back(store_profit_total_line(lines));
  Json answer = top_level_answer(slice, request.paging);
  answer["summary"] = store_profit_summary(lines);
  return answer;
}

}  // namespace

void add_profit_report_routes(StandinServer& server) {
  auto renames = std::make_shared<RenameAfterFirstAsk>();
  server.add_report_endpoint(kItemProfitPath, "storeIds", PagingStyle::PagesAndTotal,
                             [renames](const ReportRequest& request) { return item_profit_answer(request, *renames); });
  server.add_report_endpoint(kStoreProfitPath, "storeIds", PagingStyle::PagesAndTotal, store_profit_answer);
}

}  // namespace tabrix::standin
