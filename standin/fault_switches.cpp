/*
 * Holds the faults planted for each path and hands them out to matching requests. A JSON spec
 * passes through Fault::from_json, which checks it and fills in defaults; add then queues the
 * result under its path, and take looks for one that fits a request. One mutex guards the map, so
 * these calls may come from different threads.
 */
#include "standin/fault_switches.h"

#include <algorithm>
#include <stdexcept>

namespace tabrix::standin {

namespace {
const std::map<std::string, FaultKind>& kind_names() {
  static const std::map<std::string, FaultKind> names = {
      {"business_error", FaultKind::BusinessError}, {"http_error", FaultKind::HttpError},
      {"not_json", FaultKind::NotJson},             {"not_object", FaultKind::NotObject},
      {"slow", FaultKind::Slow},                    {"failing_page", FaultKind::FailingPage},
      {"expired_token", FaultKind::ExpiredToken},   {"empty_list", FaultKind::EmptyList},
      {"null_records", FaultKind::NullRecords},     {"success_false", FaultKind::SuccessFalse},
      {"connection_reset", FaultKind::ConnectionReset}, {"truncated_body", FaultKind::TruncatedBody}};
  return names;
}
}  // namespace

// error is written only when nothing is returned.
std::optional<Fault> Fault::from_json(const Json& spec, std::string& error) {
  if (!spec.is_object() || !spec.contains("kind") || !spec["kind"].is_string()) {
    error = "fault needs a \"kind\"";
    return std::nullopt;
  }
  auto found = kind_names().find(spec["kind"].get<std::string>());
  if (found == kind_names().end()) {
    error = "unknown fault kind " + spec["kind"].get<std::string>();
    return std::nullopt;
  }
  Fault fault;
  fault.kind = found->second;
  try {
    // A missing key keeps the default from the struct. A value of the wrong type throws, and the
    // catch below turns that into an error text.
    fault.times = spec.value("times", fault.times);
    fault.http_status = spec.value("status", fault.http_status);
    fault.code = spec.value("code", fault.code);
    fault.msg = spec.value("msg", fault.msg);
    fault.page = spec.value("page", fault.page);
    fault.delay = std::chrono::milliseconds(spec.value("delay_ms", 0));
    if (spec.contains("when")) {
      if (!spec["when"].is_object()) throw std::invalid_argument("\"when\" is an object of query values");
      for (const auto& [name, value] : spec["when"].items()) fault.when.emplace_back(name, value.get<std::string>());
    }
  } catch (const std::exception& e) {
    error = e.what();
    return std::nullopt;
  }
  // Set after the spec was read, so an expired token answers 401 whatever "status" said.
  if (fault.kind == FaultKind::ExpiredToken) fault.http_status = 401;
  return fault;
}

void FaultSwitches::add(const std::string& path, Fault fault) {
  std::lock_guard lock(mutex_);
  faults_[path].push_back(std::move(fault));
}

void FaultSwitches::clear() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

// The first fitting fault in the order of adding wins. param is called with the lock held, so it
// must not call back into these switches.
std::optional<Fault> FaultSwitches::take(const std::string& path, int page,
                                         const std::function<std::string(const std::string&)>& param) {
  std::lock_guard lock(mutex_);
  auto found = faults_.find(path);
  if (found == faults_.end()) return std::nullopt;
  for (auto& fault : found->second) {
    // Used-up faults stay in the list and are passed over: with times 2, two requests are hit and
    // the third goes on to the next fault.
    if (fault.times == 0) continue;
    if (fault.kind == FaultKind::FailingPage && fault.page != page) continue;
    // An empty "when" matches any request. This test comes before the countdown, so a request that
    // does not match uses nothing up.
    const bool matches = std::all_of(fault.when.begin(), fault.when.end(),
                                     [&](const auto& wanted) { return param(wanted.first) == wanted.second; });
    if (!matches) continue;
    // Negative times are not counted down, so such a fault stays until clear.
    if (fault.times > 0) --fault.times;
    return fault;
  }
  return std::nullopt;
}

}  // namespace tabrix::standin
