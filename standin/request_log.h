#pragma once
// What the stand-in received, so tests can assert on what the client sent.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/json.h"

namespace tabrix::standin {

using NameValueList = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
  std::string method;
  std::string path;
  NameValueList query;    // decoded, in the order sent
  NameValueList headers;  // names as sent
  std::string body;

  // Header lookup ignores the letter case of names; empty when absent.
  std::string header(const std::string& name) const;
  bool has_header(const std::string& name) const;
  std::string param(const std::string& name) const;  // first value; empty when absent
  bool has_param(const std::string& name) const;
  Json to_json() const;
};

// Splits "a=1&b=%E4%B8%AD" into decoded pairs, keeping their order.
NameValueList parse_query(const std::string& query);

class RequestLog {
 public:
  void add(RecordedRequest request);
  std::vector<RecordedRequest> all() const;
  std::vector<RecordedRequest> to_path(const std::string& path) const;
  void clear();

 private:
  static constexpr size_t kMaxRequests = 100000;  // the oldest half goes past this
  mutable std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace tabrix::standin
