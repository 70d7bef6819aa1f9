/*
 * Stands in front of an inner handler and decides which requests reach it. handle logs the
 * request, then checks Host, Origin, method and access code in that order, and the first refusal
 * settles the answer; a request that passes has its MCP headers completed and goes to the inner
 * handler. Each answer, refusals included, leaves through add_missing_cors. The constructor stores
 * the allowed hosts and origins in the same lower-case, trimmed form that the checks give to
 * incoming headers, so plain equality is enough.
 */
#include "ai_bridge/bridge_front.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "ai_bridge/json_text.h"

namespace tabrix::bridge {

namespace {

constexpr const char* kMcpAcceptValue = "application/json, text/event-stream";

std::string trim(std::string_view text) {
  const char* blanks = " \t\r\n\f\v";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(blanks);
  return std::string(text.substr(first, last - first + 1));
}

std::string remove_all(std::string text, std::string_view word) {
  for (size_t pos = text.find(word); pos != std::string::npos; pos = text.find(word, pos)) text.erase(pos, word.size());
  return text;
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

HttpAnswer error_answer(int status, int code, const std::string& message) {
  return {status, {{"content-type", kJsonContentType}}, spaced_error_body(code, message)};
}

// "::1" is written "[::1]" in a Host header.
std::string host_form(std::string host) {
  host = lower_case(trim(host));
  // A colon is taken as the sign of an IPv6 address, so the configured host has to come without a
  // port. The colon test runs first and keeps front() from being called on empty text.
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  return host;
}

// Origins compare without case and without a trailing slash.
std::string origin_form(std::string_view origin) {
  std::string text = lower_case(trim(origin));
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

// "http://127.0.0.1", "http://localhost" or "http://[::1]", alone or with a port.
bool is_loopback_origin(const std::string& origin) {
  for (std::string_view host : {"http://127.0.0.1", "http://localhost", "http://[::1]"}) {
    if (origin.compare(0, host.size(), host) != 0) continue;
    std::string_view rest = std::string_view(origin).substr(host.size());
    if (rest.empty()) return true;
    if (rest.front() != ':' || rest.size() == 1) continue;
    if (rest.substr(1).find_first_not_of("0123456789") == std::string_view::npos) return true;
  }
  return false;
}

void add_missing_cors(HttpAnswer& answer) {
  for (const auto& [name, value] : BridgeFront::cors_headers()) {
    // A header set by the inner handler wins. Adding a second access-control-allow-origin would
    // make browsers reject the answer.
    if (!has_header(answer.headers, name)) answer.headers.emplace_back(name, value);
  }
}

}  // namespace

// Walks the whole of `a` without stopping at the first difference. The length is recorded
// separately, because for "ab" against "abc" the loop alone finds no difference. Positions beyond
// the end of `b` compare with 0, so `b` is not read out of range.
bool constant_time_equals(std::string_view a, std::string_view b) {
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
  return diff == 0;
}

const HeaderList& BridgeFront::cors_headers() {
  static const HeaderList headers = {
      {"access-control-allow-origin", "*"},
      {"access-control-allow-methods", "GET, POST, DELETE, OPTIONS"},
      {"access-control-allow-headers", "Authorization, Content-Type, Accept, Mcp-Session-Id, X-Auth-Code"},
      {"access-control-expose-headers", "Mcp-Session-Id"},
  };
  return headers;
}

// port_ is read from settings_, as the parameter has already been moved from; this needs settings_
// to be declared before port_ in the class.
BridgeFront::BridgeFront(FrontSettings settings, Inner inner, Clock clock)
    : settings_(std::move(settings)), inner_(std::move(inner)), clock_(std::move(clock)), port_(settings_.port) {
  allowed_hosts_ = {"127.0.0.1", "localhost", "[::1]"};
  if (!settings_.host.empty()) allowed_hosts_.push_back(host_form(settings_.host));
  for (const std::string& origin : settings_.allowed_origins) allowed_origins_.push_back(origin_form(origin));
  if (!settings_.log_file.empty()) {
    // Append mode: the process's own redirected output shares this file, and a write
    // in append mode never lands on top of another writer's line.
    log_fd_ = ::open(settings_.log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }
}

BridgeFront::~BridgeFront() {
  if (log_fd_ >= 0) ::close(log_fd_);
}

void BridgeFront::append_log_line(const HttpRequest& request) const {
  if (log_fd_ < 0) return;
  std::time_t now = std::chrono::system_clock::to_time_t(clock_());
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
  // A header that is present but empty counts as absent. The log line records only whether a code
  // was sent, not the code itself.
  auto present = [&](std::string_view name) { return !find_header(request.headers, name).value_or("").empty(); };
  std::string line = std::string(stamp) + " " + request.method + " " + request.path + " accept='" +
                     find_header(request.headers, "accept").value_or("") + "' origin='" +
                     find_header(request.headers, "origin").value_or("") + "' has_auth=" +
                     (present("authorization") || present("x-auth-code") ? "True" : "False") + "\n";
  // One write per line keeps lines whole; a failure to log never fails the request.
  [[maybe_unused]] ssize_t written = ::write(log_fd_, line.data(), line.size());
}

// A request without a Host header is refused. With port 17681, "localhost" and "localhost:17681"
// match but "localhost:8080" does not. The port is loaded anew for each request.
bool BridgeFront::host_allowed(const HttpRequest& request) const {
  std::optional<std::string> host = find_header(request.headers, "host");
  if (!host) return false;
  std::string value = lower_case(trim(*host));
  std::string with_port_suffix = ":" + std::to_string(port_.load());
  for (const std::string& allowed : allowed_hosts_) {
    if (value == allowed || value == allowed + with_port_suffix) return true;
  }
  return false;
}

bool BridgeFront::origin_allowed(const HttpRequest& request) const {
  std::optional<std::string> origin = find_header(request.headers, "origin");
  // Browsers add Origin to cross-site requests that scripts make, while other clients usually send
  // none, so its absence is no reason to refuse. The text "null" passes only if it is listed.
  if (!origin) return true;
  std::string value = origin_form(*origin);
  if (is_loopback_origin(value)) return true;
  return std::find(allowed_origins_.begin(), allowed_origins_.end(), value) != allowed_origins_.end();
}

bool BridgeFront::access_code_accepted(const std::string& presented) const {
  const std::string& code = settings_.auth_code;
  std::string bearer = "Bearer " + code;
  std::string trimmed = trim(presented);
  // Every form is compared, whatever matched first, so timing does not tell them apart.
  bool accepted = constant_time_equals(presented, bearer);
  // The |= operator evaluates its right side even when `accepted` is already true, where || would
  // skip it. For the code 1234, the texts "Bearer 1234", "1234" and "Bearer   1234" are accepted;
  // "bearer 1234" is not, as the word is matched with its case.
  accepted |= constant_time_equals(presented, code);
  accepted |= constant_time_equals(trimmed, bearer);
  accepted |= constant_time_equals(trim(remove_all(presented, "Bearer")), code);
  return accepted;
}

// Takes the request by value because its headers may be rewritten before the inner handler sees
// them.
HttpAnswer BridgeFront::handle(HttpRequest request) const {
  append_log_line(request);

  HttpAnswer answer;
  if (!host_allowed(request)) {
    answer = error_answer(403, -32000, "Forbidden: Host header is not allowed");
  } else if (!origin_allowed(request)) {
    // A web page of another site must not read the figures, pre-flight or not.
    answer = error_answer(403, -32000, "Forbidden: Origin is not allowed");
  } else if (request.method == "OPTIONS") {
    // Browsers send a pre-flight without the access code, so it has to be answered before the code
    // is checked.
    answer = {204, {{"content-length", "0"}}, {}};
  } else if (request.method == "GET" && request.path == "/mcp") {
    answer = error_answer(405, -32000, "Method not allowed. Use POST /mcp");
    answer.headers.emplace_back("allow", "POST");
  } else {
    // Compared exactly: "/health/" is not an open path and needs the code.
    bool open_path = request.path == "/health" || request.path == "/";
    std::string presented = find_header(request.headers, "authorization").value_or("");
    // X-Auth-Code is used only when Authorization is missing or empty; a wrong Authorization value
    // is not rescued by it.
    if (presented.empty()) presented = find_header(request.headers, "x-auth-code").value_or("");
    if (settings_.require_auth_header && !open_path && !access_code_accepted(presented)) {
      answer = error_answer(401, -32001, "Unauthorized: 需要 Authorization: Bearer <authCode>");
    } else {
      if (request.method == "POST" && request.path == "/mcp") {
        std::optional<std::string> accept = find_header(request.headers, "accept");
        std::string lowered = lower_case(accept.value_or(""));
        bool json_ok = contains(lowered, "application/json") || contains(lowered, "*/*");
        bool stream_ok = contains(lowered, "text/event-stream") || contains(lowered, "text/*") || contains(lowered, "*/*");
        if (!accept) {
          request.headers.emplace_back("accept", kMcpAcceptValue);
        } else if (!(json_ok && stream_ok)) {
          // Rewrites each accept header, however its name is capitalised, so no narrower one is
          // left beside the new value.
          for (auto& [name, value] : request.headers) {
            if (lower_case(name) == "accept") value = kMcpAcceptValue;
          }
        }
        if (!has_header(request.headers, "content-type")) request.headers.emplace_back("content-type", "application/json");
      }
      answer = inner_(request);
    }
  }
  // Refusals get these headers too; without them a browser would hide the status and the message
  // from the calling page.
  add_missing_cors(answer);
  return answer;
}

}  // namespace tabrix::bridge
