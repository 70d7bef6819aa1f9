/*
 * Keeps a record of received requests and turns query strings into decoded name and value pairs.
 * parse_query cuts the raw text into pieces first and decodes each piece afterwards, and
 * RecordedRequest answers lookups on lists that keep order and duplicates. RequestLog guards one
 * vector with a mutex and hands out copies, so a caller can go on reading its result while other
 * threads add requests.
 */
#include "standin/request_log.h"

#include <algorithm>
#include <cctype>

namespace tabrix::standin {

namespace {
bool same_name(const std::string& a, const std::string& b) {
  // The size check comes first because this form of std::equal would read past the end of a
  // shorter b. The lambda takes unsigned char since std::tolower is undefined for most negative
  // values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape needs two hex digits after the percent sign; otherwise the sign stays as it
    // stands, as in "50%". "%2B" becomes 2 * 16 + 11 = 43, a plus sign.
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}
}  // namespace

std::string RecordedRequest::header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (same_name(key, name)) return value;
  return {};
}

bool RecordedRequest::has_header(const std::string& name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return same_name(h.first, name); });
}

std::string RecordedRequest::param(const std::string& name) const {
  for (const auto& [key, value] : query)
    if (key == name) return value;
  return {};
}

bool RecordedRequest::has_param(const std::string& name) const {
  return std::any_of(query.begin(), query.end(), [&](const auto& p) { return p.first == name; });
}

Json RecordedRequest::to_json() const {
  auto pairs = [](const NameValueList& list) {
    Json out = Json::array();
    // Pairs become two-element arrays, not object keys, so repeated names survive.
    for (const auto& [name, value] : list) out.push_back(Json::array({name, value}));
    return out;
  };
  return Json{{"method", method}, {"path", path}, {"query", pairs(query)}, {"headers", pairs(headers)}, {"body", body}};
}

NameValueList parse_query(const std::string& query) {
  NameValueList out;
  size_t start = 0;
  // After the last piece start is query.size() + 1, which ends the loop.
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string part = query.substr(start, end - start);
    if (!part.empty()) {
      // Only the first equals sign splits: "a=b=c" gives "a" and "b=c".
      const size_t eq = part.find('=');
      if (eq == std::string::npos) out.emplace_back(percent_decode(part), "");
      else out.emplace_back(percent_decode(part.substr(0, eq)), percent_decode(part.substr(eq + 1)));
    }
    start = end + 1;
  }
  return out;
}

void RequestLog::add(RecordedRequest request) {
  std::lock_guard lock(mutex_);
  // A long-running demo must not grow without end; tests never come near this.
  if (requests_.size() >= kMaxRequests) requests_.erase(requests_.begin(), requests_.begin() + kMaxRequests / 2);
  requests_.push_back(std::move(request));
}

std::vector<RecordedRequest> RequestLog::all() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<RecordedRequest> RequestLog::to_path(const std::string& path) const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedRequest> out;
  for (const auto& r : requests_)
    if (r.path == path) out.push_back(r);
  return out;
}

void RequestLog::clear() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

}  // namespace tabrix::standin
