/*
 * Keeps the logged-in context and turns it into the headers of a request, next to small helpers
 * for addresses and JSON answers. A context has to be installed first: until then auth(), and with
 * it build_headers, throws ApiError, as does switch_store. The context is read and changed under
 * context_mutex_ and handed out as a copy, so headers being built keep one consistent set of store
 * values while another thread switches stores.
 */
#include "api/api_client.h"

#include <cctype>
#include <thread>

#include "api/client_impl.h"
#include "api/codec.h"
#include "api/curl_transport.h"
#include "api/headers.h"

namespace tabrix::api {

ApiClient::ApiClient(ServiceSettings settings, std::unique_ptr<HttpTransport> transport)
    : impl_(std::make_unique<Impl>()), settings_(std::move(settings)) {
  // The client owns the transport it is given; a null one selects libcurl.
  impl_->transport = transport ? std::move(transport) : std::make_unique<CurlTransport>();
  impl_->pause = [](std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); };
  impl_->now_millis = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
}

// Defined here because unique_ptr can only delete Impl where its full definition is visible.
ApiClient::~ApiClient() = default;

AuthContext ApiClient::auth() const {
  std::lock_guard lock(context_mutex_);
  if (!context_) throw ApiError("尚未登录，请先进行登录。");
  return *context_;
}

void ApiClient::install_context(const AuthContext& context) {
  std::lock_guard lock(context_mutex_);
  context_ = context;
}

// Both checks run before the first assignment, so a refused switch leaves the context untouched.
// Only the three store fields change; tokens, area code and username stay.
void ApiClient::switch_store(const std::string& store_id, const std::string& store_sys_code,
                             const std::string& store_name) {
  std::lock_guard lock(context_mutex_);
  // Tests context_ directly: calling auth() here would lock the non-recursive context_mutex_ a
  // second time.
  if (!context_) throw ApiError("尚未登录，请先进行登录。");
  if (!context_->is_head_store()) throw ApiError("当前账号不是总店，无法切换店铺。");
  context_->store_id = store_id;
  context_->store_sys_code = store_sys_code;
  context_->store_name = store_name;
}

// Takes no lock, like set_clock, so set it before other threads use the client.
void ApiClient::set_pause_function(std::function<void(std::chrono::milliseconds)> pause) {
  impl_->pause = std::move(pause);
}

void ApiClient::set_clock(std::function<long long()> epoch_millis_now) { impl_->now_millis = std::move(epoch_millis_now); }

int ApiClient::Impl::random_five_digits() {
  std::lock_guard lock(random_mutex);
  // Both bounds are included, so the number has exactly five digits. The lock is needed because
  // each draw changes the engine.
  return std::uniform_int_distribution<int>(10000, 99999)(random_engine);
}

std::string ApiClient::_build_transaction_id(const std::string& store_sys_code) const {
  std::string code = _safe_header_value(store_sys_code);
  if (code.empty()) code = "000000";
  // Code "A01" at clock 1700000000000 with draw 12345 gives "keloweb-A01-1700000000000-12345"; an
  // empty code is written as "000000".
  return "keloweb-" + code + "-" + std::to_string(impl_->now_millis()) + "-" +
         std::to_string(impl_->random_five_digits());
}

NameValues ApiClient::build_headers(const EndpointSpec& spec) const {
  // One snapshot serves the whole call, so the store code header and the transaction id name the
  // same store.
  const AuthContext context = auth();
  const BrowserStrings browser = browser_strings(spec.identity);
  const bool lower = spec.headers.lower_case_names;
  auto named = [lower](std::string name) {
    if (lower) {
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
  };
  NameValues headers = {
      {named("Authorization"), context.bearer()},
      {named("Accept"), "application/json, text/plain, */*"},
      {named("Referer"), context.api_domain + "/"},
      {named("User-Agent"), browser.user_agent},
  };
  if (spec.headers.client_hints) {
    headers.insert(headers.end(),
                   {{"sec-ch-ua", browser.sec_ch_ua}, {"sec-ch-ua-mobile", "?0"}, {"sec-ch-ua-platform", "\"Windows\""}});
  }
  headers.insert(headers.end(),
                 {{named("areaCode"),
                   spec.headers.sanitize_area_code ? _safe_header_value(context.area_code) : context.area_code},
                  {"selectbystoresyscode", spec.headers.sanitize_store_sys_code
                                               ? _safe_header_value(context.store_sys_code)
                                               : context.store_sys_code},
                  {"jktranstionid", _build_transaction_id(context.store_sys_code)}});
  // The browser_fetch group below carries these two names itself; without the second test they
  // would be sent twice.
  if (spec.headers.priority_and_userip && !spec.headers.browser_fetch) {
    headers.insert(headers.end(), {{"priority", "u=1, i"}, {"userip", ""}});
  }
  if (spec.headers.browser_fetch) {
    headers.insert(headers.end(), {{"accept-language", "zh-CN,zh;q=0.9"},
                                   {"priority", "u=1, i"},
                                   {"sec-fetch-dest", "empty"},
                                   {"sec-fetch-mode", "cors"},
                                   {"sec-fetch-site", "same-origin"},
                                   {"userip", ""}});
  }
  if (spec.headers.no_cache) {
    headers.insert(headers.end(), {{"cache-control", "no-cache"}, {"pragma", "no-cache"}});
  }
  if (spec.headers.operator_header) {
    headers.emplace_back("operator",
                         spec.headers.sanitize_operator ? _safe_header_value(context.username) : context.username);
  }
  // Values come from the login answer and the store list: none may ever add a header.
  for (auto& [name, value] : headers) value = strip_header_controls(value);
  return headers;
}

std::string url_with_query(const std::string& address, const NameValues& params) {
  std::string url = address;
  // An address that already has a query is continued: "/a?x=1" with y=2 becomes "/a?x=1&y=2".
  // Without parameters the address comes back unchanged.
  char separator = address.find('?') == std::string::npos ? '?' : '&';
  for (const auto& [name, value] : params) {
    url += separator;
    url += url_encode(name) + "=" + url_encode(value);
    separator = '&';
  }
  return url;
}

std::string origin_of(const std::string& address) {
  const auto scheme_end = address.find("://");
  if (scheme_end == std::string::npos) return "";
  const auto host_end = address.find_first_of("/?#", scheme_end + 3);
  return address.substr(0, host_end);
}

std::string json_text(const Json& value) {
  if (value.is_null()) return "";
  if (value.is_string()) return value.get<std::string>();
  // Writes compact JSON; the replace handler substitutes invalid UTF-8, where the default one
  // would throw.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string answer_message(const Json& answer) {
  if (!answer.is_object()) return "";
  for (const char* key : {"msg", "message"}) {
    const auto it = answer.find(key);
    if (it != answer.end()) {
      std::string text = json_text(*it);
      // A null or empty msg does not end the search: {"msg":"","message":"x"} gives "x".
      if (!text.empty()) return text;
    }
  }
  return "";
}

}  // namespace tabrix::api
