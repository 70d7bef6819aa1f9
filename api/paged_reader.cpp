// The paged-list reader every list endpoint shares.
#include <charconv>
#include <optional>

#include "api/client_impl.h"
#include "common/log.h"

namespace tabrix::api {
namespace {

// The records of an answer: the top-level "records" when that key is present, else the
// "records" inside "data". nullptr when neither is there (or it is null).
const Json* records_of(const Json& answer) {
  if (!answer.is_object()) return nullptr;
  auto it = answer.find("records");
  if (it == answer.end()) {
    const auto data = answer.find("data");
    if (data == answer.end() || !data->is_object()) return nullptr;
    it = data->find("records");
    if (it == data->end()) return nullptr;
  }
  return it->is_null() ? nullptr : &*it;
}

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

// The first non-empty of the keys at the top level, then inside "data".
std::optional<long long> first_count(const Json& answer, std::initializer_list<const char*> keys) {
  const Json* levels[] = {&answer, nullptr};
  const auto data = answer.find("data");
  if (data != answer.end() && data->is_object()) levels[1] = &*data;
  for (const Json* level : levels) {
    if (!level) continue;
    for (const char* key : keys) {
      const auto it = level->find(key);
      if (it == level->end()) continue;
      if (auto count = count_value(*it)) return count;
    }
  }
  return std::nullopt;
}

bool code_is_zero(const Json& answer) {
  const auto it = answer.find("code");
  return it != answer.end() && it->is_number() && it->get<double>() == 0.0;
}

// No error marker: code absent or 0, success absent or not false.
bool carries_no_error(const Json& answer) {
  const auto code = answer.find("code");
  if (code != answer.end() && !code->is_null() && !code_is_zero(answer)) return false;
  const auto success = answer.find("success");
  return success == answer.end() || !(success->is_boolean() && !success->get<bool>());
}

}  // namespace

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

long long page_map_count(const Json& answer, const char* key, long long fallback) {
  if (!answer.is_object()) return fallback;
  const auto it = answer.find(key);
  if (it == answer.end()) return fallback;
  return count_value(*it).value_or(fallback);
}

bool is_top_level_page_answer(const Json& answer) {
  if (!answer.is_object() || answer_carries_error(answer)) return false;
  const auto records = answer.find("records");
  return records == answer.end() || records->is_array();
}

PageMap read_page_map(const Json& answer, int page, std::optional<int> limit,
                      const std::function<bool(const Json&)>& keep) {
  PageMap result;
  result.total = page_map_count(answer, "total", 0);
  result.size = page_map_count(answer, "size", limit.value_or(0));
  result.pages = page_map_count(answer, "pages", 1);
  result.current = page_map_count(answer, "current", page);
  if (!answer.is_object()) return result;
  if (const auto records = answer.find("records"); records != answer.end() && records->is_array()) {
    for (const auto& record : *records) {
      if (!keep || keep(record)) result.records.push_back(record);
    }
  }
  if (const auto summary = answer.find("summary"); summary != answer.end() && summary->is_object()) {
    result.summary = *summary;
  }
  return result;
}

// A list answer has a records list, or no records at all next to code 0 (an empty list).
// `success` false next to code 0 and no records is a failure, never an empty day.
bool is_list_answer(const EndpointSpec& spec, const Json& answer) {
  if (!answer.is_object()) return false;
  const Json* list = records_of(answer);
  if (list) return list->is_array();
  return carries_no_error(answer) && (spec.records_optional || code_is_zero(answer));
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
  const Json* first_records = records_of(result.first_answer);
  if (!first_records || !first_records->is_array()) return result;  // code 0 without records: an empty list

  auto append = [&](const Json& records) {
    for (const auto& record : records) {
      if (!spec.keep_record || spec.keep_record(record)) result.records.push_back(record);
    }
  };
  auto count_text = [&] { return std::to_string(result.records.size()); };
  append(*first_records);
  const long long first_raw = static_cast<long long>(first_records->size());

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

  const std::optional<long long> pages = first_count(result.first_answer, {"pages", "totalPages"});
  const std::optional<long long> total = first_count(result.first_answer, {"total", "totalCount", "totalRecords"});
  const auto kept_first = static_cast<long long>(result.records.size());

  if (pages && *pages > 1) {
    log_line(tag + " 检测到多页数据，总页数=" + std::to_string(*pages) + "，开始获取所有页");
    for (long long page = 2; page <= *pages; ++page) {
      const Json answer = fetch_page(static_cast<int>(page));
      const Json* records = records_of(answer);
      if (!records || !records->is_array()) continue;
      append(*records);
      log_line(tag + " 已获取第 " + std::to_string(page) + "/" + std::to_string(*pages) + " 页，当前共 " + count_text() +
               " 条记录");
    }
  } else if ((total && *total > kept_first) || first_raw >= limit) {
    const std::string total_text = total ? std::to_string(*total) : "";
    if (spec.keep_record) {
      log_line(tag + " 首页原始 " + std::to_string(first_raw) + " / 过滤后 " + std::to_string(kept_first) +
               " 条 (limit=" + std::to_string(limit) + ", total=" + total_text + ")，继续翻页");
    } else {
      log_line(tag + " 首页 " + std::to_string(first_raw) + " 条 (limit=" + std::to_string(limit) +
               ", total=" + total_text + ")，继续向后翻");
    }
    for (int page = 2;; ++page) {
      if (total && static_cast<long long>(result.records.size()) >= *total) break;
      const Json answer = fetch_page(page);
      const Json* records = records_of(answer);
      if (!records || !records->is_array() || records->empty()) break;
      append(*records);
      log_line(tag + " 已获取第 " + std::to_string(page) + " 页，共 " + std::to_string(records->size()) + " 条，当前总计 " +
               count_text() + " 条");
      if (static_cast<long long>(records->size()) < limit) break;
    }
  } else {
    return result;
  }
  log_line(tag + " 完成，共获取 " + count_text() + " 条记录");
  return result;
}

}  // namespace tabrix::api
