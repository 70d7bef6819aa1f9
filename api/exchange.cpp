// The retry rule every report endpoint shares.
#include <algorithm>
#include <optional>

#include "api/client_impl.h"
#include "api/failure_text.h"
#include "api/headers.h"
#include "common/json_depth.h"
#include "common/log.h"

namespace tabrix::api {
namespace {
constexpr std::chrono::milliseconds kRetryPause{2000};

// An endpoint without any tag writes nothing to the log.
void log_unrecognised(const EndpointSpec& spec, long status, const Json& answer, const std::string& body) {
  // Objects are logged as JSON written out again, any other JSON value as the body text received.
  // Each form has its own tag and falls back to log_tag when that is empty.
  if (answer.is_object()) {
    const std::string& tag = spec.anomaly_tag.empty() ? spec.log_tag : spec.anomaly_tag;
    if (tag.empty()) return;
    log_line(tag + " status=" + std::to_string(status) +
             " payload=" + answer.dump(-1, ' ', false, Json::error_handler_t::replace));
  } else {
    const std::string& tag = spec.non_object_tag.empty() ? spec.log_tag : spec.non_object_tag;
    if (tag.empty()) return;
    log_line(tag + " status=" + std::to_string(status) + " body=" + body);
  }
}
}  // namespace

// Runs exchange_body with a reader that parses the body and keeps the result in answer, so the
// value returned is the one from the accepted attempt. An empty recognised check accepts whatever
// parses as JSON.
Json ApiClient::Impl::exchange(const EndpointSpec& spec, const HttpRequest& request, const AnswerCheck& recognised,
                               const AttemptLogging& logging) {
  Json answer;
  exchange_body(spec, request, logging, [&](const HttpResponse& response) {
    answer = parse_outside_json(response.body);
    if (answer.is_discarded()) return BodyVerdict{BodyKind::NotJson, {}};
    if (!recognised || recognised(answer)) return BodyVerdict{BodyKind::Accepted, {}};
    log_unrecognised(spec, response.status, answer, response.body);
    return BodyVerdict{BodyKind::Unrecognised, answer_message(answer)};
  });
  return answer;
}

// Sends the request until read accepts a body. Failed sends, error statuses and unrecognised
// answers all draw on the same attempt count. With retries = 2, attempts 1 and 2 may be repeated
// after the pause and attempt 3 throws, so at most three requests go out.
void ApiClient::Impl::exchange_body(const EndpointSpec& spec, const HttpRequest& request,
                                    const AttemptLogging& logging,
                                    const std::function<BodyVerdict(HttpResponse&)>& read) {
  for (int attempt = 1;; ++attempt) {
    const bool may_retry = attempt <= spec.retries;
    if (logging.before_attempt) logging.before_attempt();

    std::optional<std::string> failure;
    HttpResponse response;
    try {
      response = transport->send(request);
      // A status of 400 or more becomes a failure like a thrown send, so read sees only bodies of
      // lower statuses. 401 is retried just as 503 is.
      if (response.status >= 400) failure = http_status_failure_text(response.status);
    } catch (const std::exception& error) {
      failure = error.what();
    }
    if (failure) {
      if (logging.on_failed_attempt) logging.on_failed_attempt(*failure, may_retry);
      if (!may_retry) throw ApiError(spec.failure_prefix + ": " + *failure);
      pause(kRetryPause);
      continue;
    }

    // This runs outside the try block: an exception from read leaves the loop at once and is not
    // counted as a failed attempt.
    const BodyVerdict verdict = read(response);
    // The body's memory goes back to the transport for a later answer, so read must have copied or
    // moved out whatever it wants to keep.
    transport->recycle(std::move(response.body));
    // A body that is not JSON ends the call even when attempts remain; only an unrecognised one is
    // sent again.
    if (verdict.kind == BodyKind::NotJson) throw ApiError(spec.non_json_text);
    if (verdict.kind == BodyKind::Accepted) return;
    if (!may_retry) throw ApiError(verdict.message.empty() ? spec.default_error : verdict.message);
    pause(kRetryPause);
  }
}

HttpRequest make_request(const EndpointSpec& spec, const std::string& address, const NameValues& headers,
                         const NameValues& params, const Json* body) {
  HttpRequest request;
  request.method = spec.method;
  request.url = url_with_query(address, params);
  request.headers = headers;
  request.timeout = spec.timeout;
  if (body) {
    // The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
    // throw.
    request.body = body->dump(-1, ' ', false, Json::error_handler_t::replace);
    // A content type already among the headers is kept, whatever the case of its name.
    if (!find_header(request.headers, "Content-Type")) request.headers.emplace_back("Content-Type", "application/json");
  }
  return request;
}

// Builds the log line once and hands it over as the before_attempt hook. exchange_body calls that
// hook ahead of each attempt, so a retry writes the same line again. Without a log_tag the hooks
// stay unset.
AttemptLogging first_request_logging(const EndpointSpec& spec, const std::string& address, const NameValues& params,
                                     const NameValues& headers) {
  AttemptLogging logging;
  if (spec.log_tag.empty()) return logging;
  Json logged_params = Json::object();
  for (const auto& [name, value] : params) {
    // An empty logged_params list means that all parameters are logged.
    if (spec.logged_params.empty() ||
        std::find(spec.logged_params.begin(), spec.logged_params.end(), name) != spec.logged_params.end()) {
      logged_params[name] = value;
    }
  }
  std::string line = spec.log_tag + " url=" + address +
                     " params=" + logged_params.dump(-1, ' ', false, Json::error_handler_t::replace);
  // No list logs all headers, while a list that is present but empty drops the headers part from
  // the line.
  if (!spec.logged_headers || !spec.logged_headers->empty()) {
    line += " headers=" + headers_for_log(headers, spec.logged_headers);
  }
  // The hook captures a copy because line is gone by the time it runs.
  logging.before_attempt = [line] { log_line(line); };
  return logging;
}

void ApiClient::request_body(const EndpointSpec& spec, const NameValues& params,
                             const std::function<BodyVerdict(HttpResponse&)>& read) {
  // login strips trailing slashes from api_domain, so the path has to bring its own leading one.
  const std::string address = auth().api_domain + spec.path;
  const NameValues headers = build_headers(spec);
  impl_->exchange_body(spec, make_request(spec, address, headers, params, nullptr),
                       first_request_logging(spec, address, params, headers), read);
}

Json ApiClient::request_json(const EndpointSpec& spec, const NameValues& params, const Json* body,
                             const AnswerCheck& recognised) {
  const std::string address = auth().api_domain + spec.path;
  const NameValues headers = build_headers(spec);
  return impl_->exchange(spec, make_request(spec, address, headers, params, body), recognised,
                         first_request_logging(spec, address, params, headers));
}

}  // namespace tabrix::api
