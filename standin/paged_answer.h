#pragma once
// How the service pages its lists and wraps them in an answer.
#include <vector>

#include "common/json.h"

namespace tabrix::standin {

// Which counts a paged answer carries; the client must cope with each.
enum class PagingStyle { PagesAndTotal, TotalOnly, Neither };

struct PageSlice {
  std::vector<Json> records;
  long long total = 0;  // records of all pages
  long long pages = 0;
  int page = 1;
  int limit = 10;
};

// Page `page` (from 1) of `limit` records; a page past the end is empty.
PageSlice slice_page(const std::vector<Json>& all, int page, int limit);

// {"code":0,"msg":"success","success":true,"records":[…],"total":…,"size":…,"current":…,"pages":…}
Json top_level_answer(const PageSlice& slice, PagingStyle style);
// {"code":0,"msg":"操作成功","success":true,"data":{"records":[…],"total":…,"size":…,"current":…,"pages":…}}
Json data_wrapped_answer(const PageSlice& slice, PagingStyle style);

}  // namespace tabrix::standin
