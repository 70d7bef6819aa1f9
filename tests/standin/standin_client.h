#pragma once
// A plain HTTP client for talking to the stand-in in tests, independent of our ApiClient.
#include <httplib.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/json.h"
#include "standin/standin_server.h"
#include "standin/tokens.h"

namespace tabrix::standin::testing {

using Params = std::vector<std::pair<std::string, std::string>>;

inline std::string query_string(const Params& params) {
  std::string out;
  for (const auto& [name, value] : params) {
    out += out.empty() ? "?" : "&";
    out += httplib::detail::encode_query_param(name) + "=" + httplib::detail::encode_query_param(value);
  }
  return out;
}

inline Json login_body(const std::string& user, const std::string& password) {
  return Json{{"username", user},        {"password", md5_hex(password)}, {"randomStr", 1714700000000LL},
              {"errorNext", true},       {"noMdPassword", password},      {"isCode", false}};
}

struct Reply {
  int status = 0;
  std::string body;
  Json json() const { return Json::parse(body, nullptr, false); }
};

class StandinClient {
 public:
  // Connects on first use, so a fixture may create it before starting the server.
  explicit StandinClient(const StandinServer& server) : server_(server) {}

  Reply login(const std::string& user, const std::string& password,
              const std::string& credential = kDefaultClientCredential) {
    return post(kLoginPath, login_body(user, password).dump(), {{"authorization", "Basic " + credential}});
  }
  // Logs in and returns the access token (empty on failure).
  std::string token(const std::string& user, const std::string& password) {
    const Json answer = login(user, password).json();
    return answer.is_object() && answer.contains("data") ? answer["data"].value("access_token", "") : "";
  }

  Reply get(const std::string& path, const Params& params, const std::string& token,
            const httplib::Headers& extra = {}) {
    httplib::Headers headers = extra;
    if (!token.empty()) headers.emplace("Authorization", "bearer " + token);
    return reply(raw().Get((path + query_string(params)).c_str(), headers));
  }
  Reply post(const std::string& path, const std::string& body, const httplib::Headers& headers = {}) {
    return reply(raw().Post(path.c_str(), headers, body, "application/json"));
  }
  Reply del(const std::string& path) { return reply(raw().Delete(path.c_str())); }
  httplib::Client& raw() {
    if (!client_) {
      client_ = std::make_unique<httplib::Client>("127.0.0.1", server_.port());
      client_->set_keep_alive(true);
    }
    return *client_;
  }

 private:
  static Reply reply(const httplib::Result& result) {
    if (!result) return {-1, httplib::to_string(result.error())};
    return {result->status, result->body};
  }
  const StandinServer& server_;
  std::unique_ptr<httplib::Client> client_;
};

// The query a report request sends for one store and local day.
Params day_params(const std::string& store_id, const std::string& date, int page = 1, int limit = 2000);

// Every record of a paged answer, page by page, as a client that trusts `pages` would read it.
std::vector<Json> records_of(const Json& answer);

}  // namespace tabrix::standin::testing
