#include "standin/paged_answer.h"

#include <algorithm>

namespace tabrix::standin {

namespace {
void put_page_fields(Json& target, const PageSlice& slice, PagingStyle style) {
  target["records"] = slice.records;
  if (style != PagingStyle::Neither) target["total"] = slice.total;
  target["size"] = slice.limit;
  target["current"] = slice.page;
  if (style == PagingStyle::PagesAndTotal) target["pages"] = slice.pages;
}
}  // namespace

PageSlice slice_page(const std::vector<Json>& all, int page, int limit) {
  PageSlice slice;
  slice.page = std::max(page, 1);
  slice.limit = std::max(limit, 1);
  slice.total = static_cast<long long>(all.size());
  slice.pages = (slice.total + slice.limit - 1) / slice.limit;
  const long long first = static_cast<long long>(slice.page - 1) * slice.limit;
  if (first < slice.total) {
    const long long last = std::min<long long>(first + slice.limit, slice.total);
    slice.records.assign(all.begin() + first, all.begin() + last);
  }
  return slice;
}

Json top_level_answer(const PageSlice& slice, PagingStyle style) {
  Json answer = Json::object();
  answer["code"] = 0;
  answer["msg"] = "success";
  answer["success"] = true;
  put_page_fields(answer, slice, style);
  return answer;
}

Json data_wrapped_answer(const PageSlice& slice, PagingStyle style) {
  Json data = Json::object();
  put_page_fields(data, slice, style);
  Json answer = Json::object();
  answer["code"] = 0;
  answer["msg"] = "操作成功";
  answer["success"] = true;
  answer["data"] = std::move(data);
  return answer;
}

}  // namespace tabrix::standin
