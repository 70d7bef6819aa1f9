// The login and the store list, the two calls made before any report.
#include <chrono>

#include "standin/server_state.h"

namespace tabrix::standin {

namespace {

Json store_record(const Store& store) {
  Json r = Json::object();
  r["id"] = store.id;
  r["storeName"] = store.name;
  r["storeSysCode"] = store.sys_code;
  r["storeType"] = store.store_type;
  r["provinceName"] = store.province;
  r["cityName"] = store.city;
  r["regionName"] = store.region;
  r["address"] = store.address;
  r["areaCode"] = store.area_code;
  r["tagName"] = store.tag;
  r["status"] = 1;
  // Present but null, so a client has to tell a null field from an absent one.
  r["onlineStore"] = nullptr;
  return r;
}

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Each demo login answers in its own dialect of the service, as real accounts do:
// the head store's data says storeType "1" while its token says 2; the branch has an
// empty storeName with the name inside the posStore text and spells StoreSysCode.
Json login_data(StandinServer::Impl& impl, const Account& account) {
  const Store& store = impl.ledger.merchant().stores()[static_cast<size_t>(account.store_index)];
  const bool head = account.kind == AccountKind::Head;
  Json claims = Json::object();
  claims["user_name"] = account.username;
  claims["storeId"] = store.id;
  // The claim is a number for the head store and text for the other kinds, while the storeType in
  // the data below varies on its own.
  if (head) claims["storeType"] = 2;
  else claims["storeType"] = "1";
  // Counted from the system clock, not from the ledger's settable one, so a test that moves the
  // ledger's time does not move the expiry. It lies 43200 seconds, or 12 hours, ahead.
  claims["exp"] = now_seconds() + 43200;

  Json data = Json::object();
  data["access_token"] = impl.tokens.issue(account, claims);
  data["token_type"] = "bearer";
  // Issued for the same account as the access token; the refresh claim tells the two apart.
  data["refresh_token"] = impl.tokens.issue(account, Json{{"user_name", account.username}, {"refresh", true}});
  data["expires_in"] = 43199;
  data["scope"] = "server";
  const std::string base = impl.base_url();
  // The domain ends in one slash, none or two depending on the account kind, so a client that
  // joins paths has to handle all three.
  switch (account.kind) {
    case AccountKind::Head:
      data["kelo_api_domain"] = base + "/";
      data["storeId"] = store.id;
      data["storeSysCode"] = store.sys_code;
      data["storeName"] = store.name;
      data["storeType"] = "1";
      break;
    case AccountKind::Branch: {
      data["kelo_api_domain"] = base;
      data["storeId"] = store.id;
      data["StoreSysCode"] = store.sys_code;
      data["storeName"] = "";
      Json pos_store{{"id", store.id}, {"storeName", store.name}, {"storeSysCode", store.sys_code}};
      // dump() turns the object into text, so the client must parse this field a second time to
      // reach the store's name.
      data["posStore"] = pos_store.dump();
      data["storeType"] = 1;
      break;
    }
    case AccountKind::Employee:
      data["kelo_api_domain"] = base + "//";
      data["storeId"] = store.id;
      data["storeSysCode"] = store.sys_code;
      data["storeName"] = store.name;
      data["storeType"] = nullptr;
      break;
  }
  data["areaCode"] = store.area_code;
  data["loginChineseName"] = account.chinese_name;
  data["username"] = account.username;
  return data;
}

Answer login(StandinServer::Impl& impl, const RecordedRequest& request) {
  // With exceptions turned off, malformed JSON yields a discarded value, which is not an object
  // and so gets the same error answer as a JSON array or number.
  const Json body = Json::parse(request.body, nullptr, false);
  if (!body.is_object()) return Answer::json(service_error(1, "请求参数格式错误"));
  // Checks presence before reading, because indexing a const Json with a missing key is undefined.
  // The parser stores negative integers under another type than non-negative ones, and the extra
  // clause accepts both for randomStr.
  const auto is = [&](const char* key, Json::value_t type) {
    return body.contains(key) && (body[key].type() == type ||
                                  (type == Json::value_t::number_unsigned && body[key].is_number_integer()));
  };
  const bool well_formed = is("username", Json::value_t::string) && is("password", Json::value_t::string) &&
                           is("randomStr", Json::value_t::number_unsigned) && is("errorNext", Json::value_t::boolean) &&
                           is("noMdPassword", Json::value_t::string) && is("isCode", Json::value_t::boolean);
  if (!well_formed) return Answer::json(service_error(1, "登录参数不完整"));
  const Account* account = impl.ledger.merchant().find_account(body["username"].get<std::string>());
  const std::string digest = body["password"].get<std::string>();
  // The password field carries an MD5 digest in hex and noMdPassword the plain text; both must
  // lead to the account's digest, compared as exact text. The null test comes first because the
  // next one reads the account. An unknown user and a wrong password get the same message.
  if (!account || digest != md5_hex(account->password) || md5_hex(body["noMdPassword"].get<std::string>()) != digest)
    return Answer::json(service_error(1, "用户名或密码错误"));
  Json answer = Json::object();
  answer["code"] = 0;
  answer["msg"] = "登录成功";
  answer["success"] = true;
  answer["data"] = login_data(impl, *account);
  return Answer::json(answer);
}

Answer store_list(StandinServer::Impl& impl, const RecordedRequest& request, const Account& caller) {
  const Merchant& merchant = impl.ledger.merchant();
  const Store& own = merchant.stores()[static_cast<size_t>(caller.store_index)];
  const std::string store_id = request.param("storeId"), user_name = request.param("userName");
  // Both parameters may be left out, but when given they must name the caller's own store and user
  // name, even for a head login.
  if ((!store_id.empty() && store_id != own.id) || (!user_name.empty() && user_name != caller.username))
    return Answer::json(service_error(403, "查询参数与登录账号不符"));
  // An empty parameter filters nothing. The store name matches on any part of it, while province,
  // city, region and tag must be equal in full, and all the given filters must hold together.
  const auto matches = [&](const Store& store) {
    const std::string name = request.param("storeName");
    if (!name.empty() && store.name.find(name) == std::string::npos) return false;
    for (const auto& [param, value] : {std::pair{"provinceName", &store.province}, std::pair{"cityName", &store.city},
                                       std::pair{"regionName", &store.region}, std::pair{"tagName", &store.tag}}) {
      const std::string wanted = request.param(param);
      if (!wanted.empty() && wanted != *value) return false;
    }
    return true;
  };
  std::vector<Json> records;
  for (size_t i = 0; i < merchant.stores().size(); ++i) {
    // A branch login only ever sees its own store.
    if (caller.kind != AccountKind::Head && static_cast<int>(i) != caller.store_index) continue;
    if (matches(merchant.stores()[i])) records.push_back(store_record(merchant.stores()[i]));
  }
  // stoi throws on text without a leading number and on values out of range, and both end in the
  // fallback. It stops at the first non-digit, so "3x" gives 3, and zero or negative numbers are
  // passed on to slice_page as they are.
  auto param_or = [&](const char* name, int fallback) {
    try {
      return request.param(name).empty() ? fallback : std::stoi(request.param(name));
    } catch (const std::exception&) {
      return fallback;
    }
  };
  return Answer::json(top_level_answer(slice_page(records, param_or("page", 1), param_or("limit", 10)),
                                       PagingStyle::PagesAndTotal));
}

}  // namespace

// The handlers keep a reference to impl, so it must outlive the routes stored in it. The lock
// taken here covers only the registration, not the later calls.
void add_login_routes(StandinServer::Impl& impl) {
  std::lock_guard lock(impl.mutex);
  impl.routes[{"POST", kLoginPath}] = Route{Guard::ClientCredential, [&impl](const RecordedRequest& r, const Account*) {
                                               return login(impl, r);
                                             }};
  // The handler dereferences the account, so this route depends on its guard passing one. The
  // login handler ignores that argument and finds the account from the request body.
  impl.routes[{"GET", kStoreListPath}] = Route{Guard::BearerToken, [&impl](const RecordedRequest& r, const Account* a) {
                                                 return store_list(impl, r, *a);
                                               }};
}

}  // namespace tabrix::standin
