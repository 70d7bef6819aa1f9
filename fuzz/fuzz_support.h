#pragma once
// Pieces the fuzz targets share: a transport that answers with the fuzzer's bytes, a client
// logged in without a network, and quiet diagnostics.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "api/api_client.h"
#include "common/log.h"

namespace tabrix::fuzz {

// The input cut at every NUL byte: one answer body per piece (no JSON text holds a raw NUL).
inline std::vector<std::string> split_at_nul(std::string_view bytes) {
  std::vector<std::string> pieces;
  size_t begin = 0;
  for (;;) {
    size_t end = bytes.find('\0', begin);
    pieces.emplace_back(bytes.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
    if (end == std::string_view::npos) return pieces;
    begin = end + 1;
  }
}

// Answers each request with the next body (HTTP 200); once they are used up, the connection
// fails, so every paging loop ends however many pages an answer claims.
class ScriptedTransport : public api::HttpTransport {
 public:
  explicit ScriptedTransport(std::vector<std::string> bodies) : bodies_(bodies.begin(), bodies.end()) {}
  api::HttpResponse send(const api::HttpRequest&) override {
    if (bodies_.empty()) throw std::runtime_error("connection closed");
    api::HttpResponse response{200, std::move(bodies_.front())};
    bodies_.pop_front();
    return response;
  }

 private:
  std::deque<std::string> bodies_;
};

inline api::ServiceSettings fuzz_settings() {
  api::ServiceSettings settings;
  settings.login_url = "https://cloud.invalid/ucenter/getToken";
  settings.client_credential = "d2ViOndlYg==";
  return settings;
}

// A client whose transport serves `bodies`, with no pauses and a fixed clock.
inline std::unique_ptr<api::ApiClient> scripted_client(std::vector<std::string> bodies, bool logged_in = true) {
  auto client = std::make_unique<api::ApiClient>(fuzz_settings(), std::make_unique<ScriptedTransport>(std::move(bodies)));
  client->set_pause_function([](std::chrono::milliseconds) {});
  client->set_clock([] { return 1717200000000LL; });
  if (logged_in) {
    api::AuthContext context;
    context.access_token = "token";
    context.api_domain = "https://api.invalid";
    context.store_id = "1001";
    context.store_sys_code = "60100";
    context.store_name = "fuzz";
    context.username = "fuzz";
    context.operator_name = "fuzz";
    context.store_type = "2";
    client->install_context(context);
  }
  return client;
}

// The log lines of the readers would only slow the run down.
inline void silence_log() {
  static std::FILE* sink = std::fopen("/dev/null", "w");
  set_log_output(sink);
}

}  // namespace tabrix::fuzz
