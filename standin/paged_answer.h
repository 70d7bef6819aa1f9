#pragma once
// How the service pages its lists and wraps them in an answer.
#include <cstddef>
#include <string>
#include <vector>

#include "common/json.h"

namespace tabrix::standin {

// Which counts a paged answer carries; the client must cope with each.
enum class PagingStyle { PagesAndTotal, TotalOnly, Neither };

// How the service wraps and counts a page of a list. Each endpoint answers in its own envelope
// (AsServed); the others are the shapes the service is known to use as well.
enum class AnswerShape {
  AsServed,
  TopLevel,               // records and counts at the top level
  InData,                 // {"code":0,"msg":…,"success":true,"data":{records and counts}}
  NullRecordsBesideData,  // {"code":0,"records":null,"pages":1,"total":0,"data":{records and counts}}
  TotalCountsSummary,     // the total also counts the page's summary lines ("合计", "小计", …)
  ZeroPages,              // "pages": 0
  CountsAsText,           // "total":"12", "pages":"1", …
};

// The answer text in that shape (a text that is no JSON object stays as it is).
std::string reshaped_answer(const std::string& answer, AnswerShape shape);

struct PageSlice {
  std::vector<Json> records;
  long long total = 0;  // records of all pages
  long long pages = 0;
  int page = 1;
  int limit = 10;
};

// Where page `page` (from 1) of `limit` records lies among `total`: records [first, last).
struct PageBounds {
  long long total = 0, pages = 0, first = 0, last = 0;
  int page = 1, limit = 10;
};
PageBounds page_bounds(long long total, int page, int limit);

// Page `page` (from 1) of `limit` records; a page past the end is empty.
PageSlice slice_page(const std::vector<Json>& all, int page, int limit);

// A view's records with the JSON text of each, so that a page is put together from texts
// instead of being copied and written again for every request.
struct RecordTexts {
  std::vector<Json> records;
  std::vector<std::string> texts;
  explicit RecordTexts(std::vector<Json> all);
};
// The records at the positions kept[first .. last) of the page.
std::vector<Json> page_records(const RecordTexts& all, const std::vector<std::size_t>& kept, const PageBounds& page);
// "[…]": the texts of those records, then `closing` when there is one.
std::string page_records_text(const RecordTexts& all, const std::vector<std::size_t>& kept, const PageBounds& page,
                              const Json* closing);
// The page's counts without its records (written in as text).
PageSlice counts_only(const PageBounds& page);
// The envelope written out with `records_text` as the value of its "records" key, which the
// envelope holds as an empty list.
std::string with_records_text(const Json& envelope, const std::string& records_text);

// {"code":0,"msg":"success","success":true,"records":[…],"total":…,"size":…,"current":…,"pages":…}
Json top_level_answer(const PageSlice& slice, PagingStyle style);
// {"code":0,"msg":"操作成功","success":true,"data":{"records":[…],"total":…,"size":…,"current":…,"pages":…}}
Json data_wrapped_answer(const PageSlice& slice, PagingStyle style);

}  // namespace tabrix::standin
