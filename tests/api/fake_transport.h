/*
 * Lets API client tests run without network or waiting. ScriptedClient builds a real ApiClient on
 * a FakeTransport, which stores each request before its answer function decides the response or
 * throws to play a transport failure. Pauses land in a vector and the clock stands still, so a
 * test can check retries and time-based values exactly.
 */
#pragma once
// A scripted transport: records every request and answers through a function.
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "api/api_client.h"

namespace tabrix::api::testing {

class FakeTransport : public HttpTransport {
 public:
  using Answer = std::function<HttpResponse(const HttpRequest&)>;
  explicit FakeTransport(Answer answer) : answer_(std::move(answer)) {}

  HttpResponse send(const HttpRequest& request) override {
    {
      // The lock ends before the answer runs, so an answer may call requests() without deadlock. A
      // request whose answer throws is still counted.
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    return answer_(request);
  }
  std::vector<HttpRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // mutex_ does not cover answer_, so replace it only while no send is running.
  void set_answer(Answer answer) { answer_ = std::move(answer); }

 private:
  Answer answer_;
  mutable std::mutex mutex_;
  std::vector<HttpRequest> requests_;
};

inline HttpResponse json_answer(const Json& body, long status = 200) { return {status, body.dump()}; }

// The value of a header by exact name, or "<missing>".
inline std::string header(const HttpRequest& request, const std::string& name) {
  for (const auto& [key, value] : request.headers) {
    if (key == name) return value;
  }
  return "<missing>";
}

// A client on a fake transport whose pauses are recorded instead of slept.
struct ScriptedClient {
  // Not owned: the client holds the transport, so this pointer is valid only while client lives.
  FakeTransport* transport;
  std::unique_ptr<ApiClient> client;
  std::vector<std::chrono::milliseconds> pauses;

  explicit ScriptedClient(FakeTransport::Answer answer, ServiceSettings settings = {}) {
    auto owned = std::make_unique<FakeTransport>(std::move(answer));
    transport = owned.get();
    client = std::make_unique<ApiClient>(std::move(settings), std::move(owned));
    // The callback captures this, so the object has to stay at its address while the client can
    // still pause.
    client->set_pause_function([this](std::chrono::milliseconds pause) { pauses.push_back(pause); });
    client->set_clock([] { return 1700000000123LL; });
  }
};

inline AuthContext head_store_context() {
  AuthContext context;
  context.access_token = "tok123";
  context.api_domain = "https://api.example.test";
  context.store_id = "S1";
  context.store_sys_code = "60001";
  context.store_name = "总店";
  context.area_code = "A1";
  context.operator_name = "老板";
  context.username = "boss";
  context.store_type = "2";
  return context;
}

}  // namespace tabrix::api::testing
