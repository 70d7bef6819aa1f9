// Login against the service's token address and the store context it returns.
#include "api/client_impl.h"
#include "api/codec.h"
#include "api/headers.h"
#include "common/json_depth.h"
#include "common/log.h"

namespace tabrix::api {
namespace {
constexpr const char* kTokenPath = "/ucenter/getToken";

// Python-like truth of a JSON value: false, null, 0, "" and empty containers are false.
bool truthy(const Json& value) {
  if (value.is_null()) return false;
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0.0;
  // Strings count by length alone, so "0" and "false" are true.
  if (value.is_string() || value.is_array() || value.is_object()) return !value.empty();
  return true;
}

// The text of data[key] when present and non-empty, else empty.
std::string field(const Json& data, const char* key) {
  const auto it = data.find(key);
  return it == data.end() ? "" : json_text(*it);
}

// The order of the list is the order of preference. All candidates are computed before the call,
// so a costly one runs even if an earlier one is filled.
std::string first_non_empty(std::initializer_list<std::string> values) {
  for (const auto& value : values) {
    if (!value.empty()) return value;
  }
  return "";
}

// The store name carried in posStore, a text holding a JSON object.
std::string store_name_from_pos_store(const Json& data) {
  const auto it = data.find("posStore");
  if (it == data.end() || !it->is_string()) return "";
  // posStore is JSON inside a JSON string and needs a second parse; text that does not parse to an
  // object gives an empty name.
  const Json store = parse_outside_json(it->get<std::string>());
  return store.is_object() ? field(store, "storeName") : "";
}

// A token's payload may say storeType more reliably than data does.
std::optional<std::string> store_type_from_token(const std::string& access_token) {
  // A JWT has the form header.payload.signature, and the payload lies between the first two dots.
  // If there is no second dot, the rest of the token is taken. The signature is not checked here.
  const auto first_dot = access_token.find('.');
  if (access_token.empty() || first_dot == std::string::npos) return std::nullopt;
  const auto second_dot = access_token.find('.', first_dot + 1);
  std::string payload = access_token.substr(first_dot + 1, second_dot == std::string::npos ? std::string::npos
                                                                                           : second_dot - first_dot - 1);
  // JWTs leave the padding off. A payload of 6 characters gets (4 - 2) % 4 = 2 signs; one of 8
  // gets none, because the outer % 4 turns 4 into 0, and base64_decode refuses four signs.
  payload.append((4 - payload.size() % 4) % 4, '=');
  const auto decoded = base64_decode(payload, true);
  if (!decoded) return std::nullopt;
  const Json claims = parse_outside_json(*decoded);
  if (!claims.is_object()) return std::nullopt;
  const auto it = claims.find("storeType");
  // A missing or null claim leaves the store type from data in force.
  if (it == claims.end() || it->is_null()) return std::nullopt;
  return json_text(*it);
}

// Accepts either the service's base address or the full token address. Trailing slashes go first,
// so "host/", "host" and "host/ucenter/getToken/" all become "host/ucenter/getToken".
std::string token_address(std::string login_url) {
  while (!login_url.empty() && login_url.back() == '/') login_url.pop_back();
  const std::string path = kTokenPath;
  // The size test comes first because the subtraction would wrap around for an address shorter
  // than the path.
  if (login_url.size() >= path.size() && login_url.compare(login_url.size() - path.size(), path.size(), path) == 0) {
    return login_url;
  }
  return login_url + path;
}
}  // namespace

std::string login_origin(const ServiceSettings& settings) { return origin_of(token_address(settings.login_url)); }

// Posts the credentials once, straight through the transport, so the retry rule of exchange_body
// does not apply. The answer is then checked in stages: status, JSON object, code and success,
// data, required fields. Each of these throws an ApiError before install_context is reached, so a
// refused login installs nothing.
AuthContext ApiClient::login(const std::string& username, const std::string& password) {
  if (settings_.login_url.empty()) {
    throw ApiError("未配置登录地址：请在 " + settings_.source_file.string() + " 中设置 loginUrl。");
  }
  // Read once so that randomStr and the jktranstionid header carry the same time.
  const long long now = impl_->now_millis();
  const std::string address = token_address(settings_.login_url);
  const std::string origin = origin_of(address);

  Json body = Json::object();
  body["username"] = username;
  body["password"] = md5_hex(password);
  body["randomStr"] = now;
  body["errorNext"] = true;
  body["noMdPassword"] = password;
  body["isCode"] = false;

  const BrowserStrings browser = browser_strings(BrowserIdentity::Chrome141);
  HttpRequest request;
  request.method = "POST";
  request.url = address;
  request.timeout = std::chrono::seconds(30);
  request.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
  // Written out here because login does not go through make_request, so the content type must be
  // set by hand. The empty areacode and userip are still sent, since CurlTransport uses libcurl's
  // form for empty headers.
  request.headers = {
      {"accept", "application/json, text/plain, */*"},
      {"content-type", "application/json"},
      {"authorization", strip_header_controls("Basic " + settings_.client_credential)},
      {"origin", origin},
      {"referer", origin + "/"},
      {"user-agent", browser.user_agent},
      {"sec-ch-ua", browser.sec_ch_ua},
      {"sec-ch-ua-platform", "\"Windows\""},
      {"sec-ch-ua-mobile", "?0"},
      {"sec-fetch-dest", "empty"},
      {"sec-fetch-mode", "cors"},
      {"sec-fetch-site", "same-origin"},
      {"priority", "u=1, i"},
      {"areacode", ""},
      {"userip", ""},
      {"selectbystoresyscode", "60100"},
      {"jktranstionid", "keloweb-60100-" + std::to_string(now) + "-" + std::to_string(impl_->random_five_digits())},
  };

  HttpResponse response;
  try {
    response = impl_->transport->send(request);
  } catch (const std::exception& error) {
    throw ApiError(std::string("登录请求失败: ") + error.what());
  }
  // Narrower than exchange_body, which lets statuses below 400 through: here a 204 or a redirect
  // fails too.
  if (response.status != 200) throw ApiError("登录失败，HTTP状态码: " + std::to_string(response.status));

  const Json answer = parse_outside_json(response.body);
  // The lookups below need an object; value() would throw a JSON library exception on an array or
  // a number.
  if (answer.is_discarded() || !answer.is_object()) throw ApiError("无法解析登录返回结果，请检查账号或网络。");
  const auto code = answer.find("code");
  // The code must be a JSON number: 0 and 0.0 pass, the string "0" does not.
  const bool code_zero = code != answer.end() && code->is_number() && code->get<double>() == 0.0;
  const auto success = answer.find("success");
  if (!code_zero || success == answer.end() || !truthy(*success)) {
    const std::string message = field(answer, "msg");
    throw ApiError(message.empty() ? "登录失败，请检查账号或密码。" : message);
  }

  Json data = answer.value("data", Json::object());
  // value() supplies its default only for a missing key, so an explicit null is turned into an
  // empty object here. Both cases then fail at the required fields below.
  if (data.is_null()) data = Json::object();
  if (!data.is_object()) throw ApiError("登录成功但返回数据不完整，请联系管理员。");

  AuthContext context;
  context.access_token = field(data, "access_token");
  context.token_type = first_non_empty({field(data, "token_type"), "Bearer"});
  context.refresh_token = field(data, "refresh_token");
  // Paths are appended directly to this domain, so a slash left at its end would be doubled.
  context.api_domain = field(data, "kelo_api_domain");
  while (!context.api_domain.empty() && context.api_domain.back() == '/') context.api_domain.pop_back();
  context.store_id = field(data, "storeId");
  context.store_sys_code = first_non_empty({field(data, "storeSysCode"), field(data, "StoreSysCode")});
  context.store_name = first_non_empty({field(data, "storeName"), store_name_from_pos_store(data)});
  context.area_code = field(data, "areaCode");
  context.operator_name = first_non_empty({field(data, "loginChineseName"), username});
  context.username = first_non_empty({field(data, "username"), username});
  context.store_type = first_non_empty({field(data, "storeType"), "1"});
  // A claim in the token overrides both data and the default: with "1" in data and "3" in the
  // token, the result is "3".
  if (auto token_store_type = store_type_from_token(context.access_token)) context.store_type = *token_store_type;

  // Only these three are required; the remaining fields may be empty or have fallen back to a
  // default.
  if (context.access_token.empty() || context.api_domain.empty() || context.store_id.empty()) {
    throw ApiError("登录成功但返回数据不完整，请联系管理员。");
  }
  install_context(context);
  // The line names the store but leaves out the tokens and the password.
  log_line("[登录成功] 店铺=" + context.store_name + " 店铺ID=" + context.store_id + " 店铺类型=" + context.store_type);
  return context;
}

}  // namespace tabrix::api
