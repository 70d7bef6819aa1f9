#pragma once
// Private state of ApiClient shared by its source files: transport, seams and the attempt loop.
#include <functional>
#include <mutex>
#include <random>

#include "api/api_client.h"

namespace tabrix::api {

// How one exchange reports its attempts in the log.
struct AttemptLogging {
  std::function<void()> before_attempt;                       // the request line, or nothing
  std::function<void(const std::string& error, bool will_retry)> on_failed_attempt;  // transport/HTTP errors
};

struct ApiClient::Impl {
  std::unique_ptr<HttpTransport> transport;
  std::function<void(std::chrono::milliseconds)> pause;
  std::function<long long()> now_millis;
  std::mutex random_mutex;
  std::mt19937_64 random_engine{std::random_device{}()};

  int random_five_digits();

  // One request under the endpoint's retry rule: transport failures and HTTP errors are retried
  // after a pause, a body that is not JSON fails at once, and an answer the check rejects is
  // logged and retried, then fails with its own message.
  Json exchange(const EndpointSpec& spec, const HttpRequest& request, const AnswerCheck& recognised,
                const AttemptLogging& logging);
  // The same rule with the body judged by the caller.
  void exchange_body(const EndpointSpec& spec, const HttpRequest& request, const AttemptLogging& logging,
                     const std::function<BodyVerdict(HttpResponse&)>& read);
};

HttpRequest make_request(const EndpointSpec& spec, const std::string& address, const NameValues& headers,
                         const NameValues& params, const Json* body);

// The request log line before each attempt of a call's first request.
AttemptLogging first_request_logging(const EndpointSpec& spec, const std::string& address, const NameValues& params,
                                     const NameValues& headers);

// Full URL with the parameters as a query string.
std::string url_with_query(const std::string& address, const NameValues& params);

// "scheme://host[:port]" of an address, or empty when it has no scheme.
std::string origin_of(const std::string& address);

// Origin of the configured login address (the store list's referer derives from it).
std::string login_origin(const ServiceSettings& settings);

// The answer's msg, else its message, else empty (non-text values in their JSON form).
std::string answer_message(const Json& answer);

// Text of a JSON value the way the service's fields are read: strings as they are, numbers in
// decimal, null as empty.
std::string json_text(const Json& value);

}  // namespace tabrix::api
