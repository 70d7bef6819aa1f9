// The paged-list reader every list endpoint shares. Each endpoint names where its answers keep
// their list (RecordsAt) and which pages follow the first (PagingRule).
#include <charconv>
#include <optional>

#include "api/client_impl.h"
#include "common/log.h"

namespace tabrix::api {
namespace {

std::optional<long long> count_value(const Json& value) {
  if (value.is_number_integer()) return value.get<long long>();
  if (value.is_number_float()) {
    // A count beyond what a whole number holds is no count (converting it would be undefined).
    const double real = value.get<double>();
    if (!(real >= -9223372036854775808.0 && real < 9223372036854775808.0)) return std::nullopt;
    return static_cast<long long>(real);
  }
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    long long parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error == std::errc() && end == text.data() + text.size()) return parsed;
  }
  return std::nullopt;
}

std::optional<long long> count_in(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? std::nullopt : count_value(*it);
}

// The first count of the keys at the top level, then inside "data" (skipping zeros when the
// endpoint reads a zero as no count).
std::optional<long long> first_count(const Json& answer, std::initializer_list<const char*> keys, bool skip_zero) {
  const Json* levels[] = {&answer, nullptr};
  const auto data = answer.find("data");
  if (data != answer.end() && data->is_object()) levels[1] = &*data;
  for (const Json* level : levels) {
    if (!level) continue;
    for (const char* key : keys) {
      const auto count = count_in(*level, key);
      if (count && !(skip_zero && *count == 0)) return count;
    }
  }
  return std::nullopt;
}

bool code_is_zero(const Json& answer) {
  const auto it = answer.find("code");
  return it != answer.end() && it->is_number() && it->get<double>() == 0.0;
}

// The records value an answer holds where the endpoint looks, whatever its type; nullptr when
// there is none (or it is null).
const Json* records_value(RecordsAt at, const Json& answer) {
  const auto top = answer.find("records");
  if (top != answer.end() && !top->is_null()) return &*top;
  if (at == RecordsAt::TopLevel || (at == RecordsAt::TopLevelElseData && top != answer.end())) return nullptr;
  const auto data = answer.find("data");
  if (data == answer.end() || !data->is_object()) return nullptr;
  const auto inner = data->find("records");
  return inner == data->end() || inner->is_null() ? nullptr : &*inner;
}

}  // namespace

ListReading read_list(RecordsAt at, const Json& answer) {
  if (!answer.is_object()) return {};
  const Json* records = records_value(at, answer);
  if (!records || !records->is_array()) return {};
  const auto top = answer.find("records");
  const bool at_top = top != answer.end() && &*top == records;
  return {records, at_top ? &answer : &answer.at("data")};
}

bool answer_carries_error(const Json& answer) {
  if (!answer.is_object()) return false;
  const auto code = answer.find("code");
  if (code != answer.end() && !code->is_null()) {
    if (code->is_number() && code->get<double>() != 0.0) return true;
    if (code->is_string() && code->get<std::string>() != "0") return true;
  }
  const auto success = answer.find("success");
  return success != answer.end() && success->is_boolean() && !success->get<bool>();
}

bool is_list_answer(const EndpointSpec& spec, const Json& answer) {
  if (!answer.is_object() || answer_carries_error(answer)) return false;
  if (read_list(spec.records_at, answer).records) return true;
  switch (spec.records_at) {
    case RecordsAt::TopLevel:
      return !answer.contains("records");  // a window without records
    case RecordsAt::TopLevelElseData:
      return !records_value(spec.records_at, answer) && code_is_zero(answer);
    case RecordsAt::TopLevelElseDataWhenNull:
      return false;  // an empty day still sends its (empty) list
  }
  return false;
}

long long page_map_count(const Json& object, const char* key, long long fallback) {
  if (!object.is_object()) return fallback;
  return count_in(object, key).value_or(fallback);
}

PageMap read_page_map(const EndpointSpec& spec, const Json& answer, int page, std::optional<int> limit) {
  PageMap result;
  const ListReading list = read_list(spec.records_at, answer);
  const Json& envelope = list.envelope ? *list.envelope : answer;
  result.total = page_map_count(envelope, "total", 0);
  result.size = page_map_count(envelope, "size", limit.value_or(0));
  result.pages = page_map_count(envelope, "pages", 1);
  result.current = page_map_count(envelope, "current", page);
  if (list.records) {
    for (const auto& record : *list.records) {
      if (!spec.keep_record || spec.keep_record(record)) result.records.push_back(record);
    }
  }
  if (envelope.is_object()) {
    if (const auto summary = envelope.find("summary"); summary != envelope.end() && summary->is_object()) {
      result.summary = *summary;
    }
  }
  return result;
}

PagedResult ApiClient::fetch_paged(const EndpointSpec& spec, const PageParams& page_params, int limit,
                                   const Json* body_template) {
  const std::string address = auth().api_domain + spec.path;
  // One set of headers (one transaction id) for every attempt and every page of the call.
  const NameValues headers = build_headers(spec);
  const std::string& tag = spec.paging_tag;

  const AnswerCheck list_answer =
      spec.list_answer ? spec.list_answer : AnswerCheck([&spec](const Json& answer) { return is_list_answer(spec, answer); });

  PagedResult result;
  const NameValues first_params = page_params(1);
  result.first_answer = impl_->exchange(spec, make_request(spec, address, headers, first_params, body_template),
                                        list_answer, first_request_logging(spec, address, first_params, headers));
  const ListReading first = read_list(spec.records_at, result.first_answer);
  if (!first.records) return result;  // an answer the endpoint reads as an empty list

  // Appends a page's kept records; returns how many it kept.
  auto append = [&](const Json& records) {
    const std::size_t before = result.records.size();
    for (const auto& record : records) {
      if (!spec.keep_record || spec.keep_record(record)) result.records.push_back(record);
    }
    return static_cast<long long>(result.records.size() - before);
  };
  auto count_text = [&] { return std::to_string(result.records.size()); };
  // A later page is retried like the first, an error answer included; when it still fails, the
  // whole call fails so that a day missing some of its pages is never stored as complete.
  auto fetch_page = [&](int page) {
    AttemptLogging logging;
    logging.on_failed_attempt = [&tag, page](const std::string& error, bool will_retry) {
      log_line(tag + " 获取第 " + std::to_string(page) + " 页失败: " + error +
               (will_retry ? "，稍后重试" : "，放弃本次获取"));
    };
    return impl_->exchange(spec, make_request(spec, address, headers, page_params(page), body_template), list_answer,
                           logging);
  };
  auto finish = [&] { log_line(tag + " 完成，共获取 " + count_text() + " 条记录"); };

  if (spec.paging == PagingRule::UntilPageCount || spec.paging == PagingRule::UntilPageCountOrTotal) {
    Json answer;
    ListReading page_list = first;
    // Counts a later page leaves out stay as an earlier page announced them.
    std::optional<long long> pages, total;
    long long page_size = std::max(limit, 1);
    int page = 1;
    for (;; ++page) {
      if (page > 1) {
        answer = fetch_page(page);
        page_list = read_list(spec.records_at, answer);
      }
      const long long kept = page_list.records ? append(*page_list.records) : 0;
      if (page > 1) {
        log_line(tag + " 已获取第 " + std::to_string(page) + " 页，共 " + std::to_string(kept) + " 条，当前总计 " +
                 count_text() + " 条");
      }
      if (kept == 0) break;
      if (const auto announced = count_in(*page_list.envelope, "pages")) pages = announced;
      if (const auto announced = count_in(*page_list.envelope, "total")) total = announced;
      if (const auto announced = count_in(*page_list.envelope, "size"); announced && *announced > 0) {
        page_size = std::min(page_size, *announced);  // a service may cap the size asked for
      }
      const auto collected = static_cast<long long>(result.records.size());
      long long page_count = std::max(1LL, pages.value_or(1));
      // A page count of one that a total contradicts (an answer that leaves its pages out says
      // one) would end a big day after its first page.
      if (page_count == 1 && total && *total > collected) page_count = (*total + page_size - 1) / page_size;
      if (spec.paging == PagingRule::UntilPageCountOrTotal && total && collected >= *total) break;
      if (page >= page_count) break;
    }
    if (page > 1) finish();
    return result;
  }

  const bool skip_zero = spec.zero_count_is_absent;
  const std::optional<long long> pages = first_count(result.first_answer, {"pages", "totalPages"}, skip_zero);
  const std::optional<long long> total = first_count(result.first_answer, {"total", "totalCount", "totalRecords"}, skip_zero);
  const auto first_raw = static_cast<long long>(first.records->size());
  append(*first.records);
  const bool of_kept = spec.paging == PagingRule::PageCountElseTotalOfKept;
  // The records counted against the total: those kept, or every record of the pages.
  long long counted = of_kept ? static_cast<long long>(result.records.size()) : first_raw;

  if (pages && *pages > 1) {
    log_line(tag + " 检测到多页数据，总页数=" + std::to_string(*pages) + "，开始获取所有页");
    for (long long page = 2; page <= *pages; ++page) {
      const Json answer = fetch_page(static_cast<int>(page));
      const ListReading list = read_list(spec.records_at, answer);
      if (!list.records) continue;
      append(*list.records);
      log_line(tag + " 已获取第 " + std::to_string(page) + "/" + std::to_string(*pages) + " 页，当前共 " + count_text() +
               " 条记录");
    }
  } else if ((total && *total > counted) || first_raw >= limit) {
    const std::string total_text = total ? std::to_string(*total) : "";
    if (of_kept) {
      log_line(tag + " 首页原始 " + std::to_string(first_raw) + " / 过滤后 " + count_text() + " 条 (limit=" +
               std::to_string(limit) + ", total=" + total_text + ")，继续翻页");
    } else {
      log_line(tag + " 首页 " + std::to_string(first_raw) + " 条 (limit=" + std::to_string(limit) +
               ", total=" + total_text + ")，继续向后翻");
    }
    for (int page = 2;; ++page) {
      if (total && counted >= *total) break;
      const Json answer = fetch_page(page);
      const ListReading list = read_list(spec.records_at, answer);
      if (!list.records || list.records->empty()) break;
      const long long kept = append(*list.records);
      const auto raw = static_cast<long long>(list.records->size());
      counted += of_kept ? kept : raw;
      log_line(tag + " 已获取第 " + std::to_string(page) + " 页，共 " + std::to_string(list.records->size()) +
               " 条，当前总计 " + count_text() + " 条");
      if (raw < limit) break;
    }
  } else {
    return result;
  }
  finish();
  return result;
}

}  // namespace tabrix::api
