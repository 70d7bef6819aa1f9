#pragma once
// Inside the stand-in server: shared by its route files, not part of its interface.
#include <condition_variable>
#include <map>
#include <set>
#include <mutex>
#include <string>
#include <utility>

#include "common/http_server.h"
#include "standin/standin_server.h"
#include "standin/tokens.h"

namespace tabrix::standin {

// How an answer leaves the server: whole, not at all (the connection reset), or cut off.
enum class Delivery { Whole, ResetConnection, Truncated };

struct Answer {
  int status = 200;
  std::string body;
  std::string content_type = "application/json;charset=UTF-8";
  Delivery delivery = Delivery::Whole;

  static Answer json(const Json& value, int status = 200) { return {status, value.dump(), "application/json;charset=UTF-8"}; }
};

// An error the way the service writes it: {"code":…, "msg":…, "success":false}.
Json service_error(int code, const std::string& msg);

enum class Guard { ClientCredential, BearerToken };

struct Route {
  Guard guard = Guard::BearerToken;
  // The caller is null for routes guarded by the client credential.
  std::function<Answer(const RecordedRequest&, const Account*)> handle;
};

struct StandinServer::Impl {
  explicit Impl(StandinOptions opts) : options(std::move(opts)), ledger(options.seed, options.shape) {}

  StandinOptions options;
  LedgerStore ledger;
  TokenIssuer tokens;
  RequestLog log;
  FaultSwitches faults;
  PurchasePlants purchase_plants;
  HttpServer http;

  std::mutex mutex;  // guards routes, paging, bad amount days and stopping
  std::map<std::pair<std::string, std::string>, Route> routes;  // (method, path)
  std::map<std::string, PagingStyle> paging;
  std::map<std::string, PagingStyle> default_paging;
  std::map<std::string, AnswerShape> shapes;
  std::map<std::string, int> page_sizes;
  std::set<std::string> bad_amount_days;
  std::condition_variable stop_signal;
  bool stopping = false;

  PagingStyle paging_of(const std::string& path);
  AnswerShape shape_of(const std::string& path);
  int page_size_of(const std::string& path, int limit);
  Answer dispatch(const RecordedRequest& request);
  // Waits up to `delay`; returns early when the server stops.
  void pause(std::chrono::milliseconds delay);
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(http.port()); }
};

void add_login_routes(StandinServer::Impl& impl);
void add_sales_report_routes(StandinServer& server);
void add_stock_routes(StandinServer& server);
void add_purchase_routes(StandinServer& server, const PurchasePlants& plants);
void add_profit_report_routes(StandinServer& server);
void add_payment_routes(StandinServer& server);
void add_order_routes(StandinServer& server);
Answer handle_admin(StandinServer& server, StandinServer::Impl& impl, const RecordedRequest& request);

}  // namespace tabrix::standin
