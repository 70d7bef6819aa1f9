#pragma once
// Per-endpoint switches that make the stand-in fail the way the real service does.
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/json.h"

namespace tabrix::standin {

enum class FaultKind {
  BusinessError,  // HTTP 200, `code` ≠ 0 with a `msg`
  HttpError,      // an HTTP error status
  NotJson,        // a body that is not JSON (an HTML error page)
  NotObject,      // JSON that is not an object
  Slow,           // answers only after `delay` (the client's time-out fires first)
  FailingPage,    // HTTP error for one page of a paged list
  ExpiredToken,   // HTTP 401 as for a token past its life
  EmptyList,      // success with no records at all, as for a store that holds nothing
  NullRecords,    // HTTP 200, no code, `records` null next to a `msg`
  SuccessFalse,   // HTTP 200, `code` 0 but `success` false with a `msg`, no records
  ConnectionReset,  // the connection is reset before any answer
  TruncatedBody,    // the real answer, cut off half-way (its length announced in full)
};

struct Fault {
  FaultKind kind = FaultKind::HttpError;
  int times = -1;                      // matching requests it hits; -1 = every one
  int http_status = 500;
  int code = 500;
  std::string msg = "系统繁忙，请稍后重试";
  int page = 2;                        // FailingPage only
  std::chrono::milliseconds delay{0};  // Slow only
  // Only requests whose query carries these values (e.g. one store: {"storeIds", "…"}).
  std::vector<std::pair<std::string, std::string>> when = {};

  // {"kind": "http_error", "times": 2, "status": 503, "code": 1, "msg": "…", "page": 3, "delay_ms": 5000,
  //  "when": {"storeIds": "…"}}
  static std::optional<Fault> from_json(const Json& spec, std::string& error);
};

class FaultSwitches {
 public:
  void add(const std::string& path, Fault fault);
  void clear();
  // The fault that hits this request (using up one of its times), if any. `param` reads the
  // request's query (empty for a parameter it lacks).
  std::optional<Fault> take(const std::string& path, int page,
                            const std::function<std::string(const std::string&)>& param);

 private:
  std::mutex mutex_;
  std::map<std::string, std::vector<Fault>> faults_;
};

}  // namespace tabrix::standin
