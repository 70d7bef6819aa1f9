/*
 * Cuts lists into pages and wraps them in JSON answers. There are two ways to a page: slice_page()
 * copies the records into a slice that an envelope function writes out, while the text way writes
 * an envelope with an empty list and then sets ready-made record texts into it. Both take their
 * arithmetic from page_bounds(). Separately, reshaped_answer() takes a finished answer text apart
 * and writes it again in another envelope.
 */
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

PageBounds page_bounds(long long total, int page, int limit) {
  PageBounds bounds;
  // Raising both to at least 1 keeps the start of the page from going negative and the division
  // below from dividing by zero.
  bounds.page = std::max(page, 1);
  bounds.limit = std::max(limit, 1);
  bounds.total = total;
  // Rounds up: 23 records at 10 a page give 32 / 10 = 3 pages, and no records give 0 pages.
  bounds.pages = (total + bounds.limit - 1) / bounds.limit;
  // Capped at the total, so a page past the end has first equal to last. With 23 records of 10,
  // page 3 is [20, 23) and page 4 is [23, 23). The product is taken in long long, as page times
  // limit could overflow an int.
  bounds.first = std::min<long long>(static_cast<long long>(bounds.page - 1) * bounds.limit, total);
  bounds.last = std::min<long long>(bounds.first + bounds.limit, total);
  return bounds;
}

PageSlice slice_page(const std::vector<Json>& all, int page, int limit) {
  const PageBounds bounds = page_bounds(static_cast<long long>(all.size()), page, limit);
  PageSlice slice;
  slice.page = bounds.page;
  slice.limit = bounds.limit;
  slice.total = bounds.total;
  slice.pages = bounds.pages;
  slice.records.assign(all.begin() + bounds.first, all.begin() + bounds.last);
  return slice;
}

PageSlice counts_only(const PageBounds& page) {
  PageSlice slice;
  slice.total = page.total;
  slice.pages = page.pages;
  slice.page = page.page;
  slice.limit = page.limit;
  return slice;
}

// Reads the member, since the parameter has been moved from. texts[n] belongs to records[n];
// whoever changes one must change the other.
RecordTexts::RecordTexts(std::vector<Json> all) : records(std::move(all)) {
  texts.reserve(records.size());
  for (const auto& record : records) texts.push_back(record.dump());
}

// `kept` translates a place in the filtered list into a place in the full one. The page must have
// been computed from kept.size(), or the index runs past its end.
std::vector<Json> page_records(const RecordTexts& all, const std::vector<std::size_t>& kept, const PageBounds& page) {
  std::vector<Json> records;
  records.reserve(static_cast<std::size_t>(page.last - page.first));
  for (long long n = page.first; n < page.last; ++n) records.push_back(all.records[kept[static_cast<std::size_t>(n)]]);
  return records;
}

std::string page_records_text(const RecordTexts& all, const std::vector<std::size_t>& kept, const PageBounds& page,
                              const Json* closing) {
  // Two brackets plus a comma for each record. The closing line is not counted; the string grows
  // for it if needed.
  std::size_t size = 2;
  for (long long n = page.first; n < page.last; ++n) size += all.texts[kept[static_cast<std::size_t>(n)]].size() + 1;
  std::string text;
  text.reserve(size);
  text += '[';
  for (long long n = page.first; n < page.last; ++n) {
    if (n > page.first) text += ',';
    text += all.texts[kept[static_cast<std::size_t>(n)]];
  }
  if (closing) {
    // Without records before it the closing line stands alone, and a comma would make the JSON
    // invalid.
    if (page.last > page.first) text += ',';
    text += closing->dump();
  }
  text += ']';
  return text;
}

std::string with_records_text(const Json& envelope, const std::string& records_text) {
  std::string text = envelope.dump();
  // The envelope's own values are counts and fixed words: its only empty list is the records'.
  static const std::string kEmpty = "\"records\":[]";
  const std::size_t at = text.find(kEmpty);
  if (at == std::string::npos) return text;
  // Replaces just the two characters [] and leaves the key. The search depends on dump() writing
  // without spaces; an indented envelope would not match and would come back unchanged.
  return text.replace(at + kEmpty.size() - 2, 2, records_text);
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

namespace {

// Looks for a total's label in any of the fields that may carry it, since the lists put it in
// different ones. Missing, null and numeric fields are passed over.
bool is_summary_line(const Json& record) {
  if (!record.is_object()) return false;
  for (const char* key : {"cateName", "itemName", "storeName", "posid", "salesNo", "createdTime", "vendorName"}) {
    const auto it = record.find(key);
    if (it == record.end() || !it->is_string()) continue;
    const std::string& text = it->get_ref<const std::string&>();
    if (text == "合计" || text == "小计" || text == "合计:") return true;
  }
  return false;
}

}  // namespace

std::string reshaped_answer(const std::string& answer, AnswerShape shape) {
  if (shape == AnswerShape::AsServed) return answer;
  // Parses without exceptions: broken text gives a value that is no object, and the next line
  // hands the text back as it came.
  Json body = Json::parse(answer, nullptr, false);
  if (!body.is_object()) return answer;
  // The page object: the answer itself, or its "data".
  const bool in_data = !body.contains("records") && body.contains("data") && body["data"].is_object();
  // Works on a copy. The envelope's own fields are taken out because they are written anew below,
  // where the message becomes "success" whatever it was.
  Json page = in_data ? body["data"] : body;
  for (const char* key : {"code", "msg", "success"}) page.erase(key);
  if (!page.contains("records")) return answer;  // an error or an empty answer keeps its form
  const auto counts = {"total", "size", "current", "pages"};
  switch (shape) {
    case AnswerShape::TotalCountsSummary:
      if (page.contains("total") && page["total"].is_number_integer() && page["records"].is_array()) {
        const auto& records = page["records"];
        // Counts the summary lines of this page alone: a total of 23 with one such line becomes
        // 24.
        page["total"] = page["total"].get<long long>() + std::count_if(records.begin(), records.end(), is_summary_line);
      }
      break;
    case AnswerShape::ZeroPages:
      if (page.contains("pages")) page["pages"] = 0;
      break;
    case AnswerShape::CountsAsText:
      for (const char* key : counts) {
        if (page.contains(key) && page[key].is_number()) page[key] = page[key].dump();
      }
      break;
    // The remaining shapes leave the page alone and differ in the wrapping below.
    default:
      break;
  }
  Json out = Json::object();
  out["code"] = 0;
  out["msg"] = "success";
  out["success"] = true;
  // A page that came inside "data" stays there unless TopLevel asks otherwise, so the shapes that
  // alter counts keep the endpoint's own wrapping.
  const bool wrap = shape == AnswerShape::InData || shape == AnswerShape::NullRecordsBesideData ||
                    (in_data && shape != AnswerShape::TopLevel);
  if (!wrap) {
    for (auto& [key, value] : page.items()) out[key] = value;
    return out.dump();
  }
  if (shape == AnswerShape::NullRecordsBesideData) {
    out["records"] = nullptr;
    out["pages"] = 1;
    out["total"] = 0;
  }
  out["data"] = std::move(page);
  return out.dump();
}

}  // namespace tabrix::standin
