/*
 * Answers HTTP requests as views of one generated ledger. The handler built in the constructor
 * copies a request into a RecordedRequest and passes it to the admin handler or to dispatch, which
 * logs it, finds the route, checks the caller, applies a fault and runs the route. deliver then
 * sends the Answer whole, cut off or as a reset connection. Report routes are wrapped so that
 * stores, page and limit are settled before a view is built. Impl holds the shared state, with its
 * mutex around the route table and the per-path switches. The record methods near the end build
 * the same views without HTTP.
 */
#include "standin/standin_server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>

#include "common/log.h"
#include "standin/calendar.h"
#include "standin/category_view.h"
#include "standin/item_summary_view.h"
#include "standin/purchase_view.h"
#include "standin/profit_view.h"
#include "standin/payment_flow_view.h"
#include "standin/sales_order_view.h"
#include "standin/server_state.h"
#include "standin/stock_view.h"

namespace tabrix::standin {

namespace {

// Paths under this prefix skip dispatch, and with it the request log, route table, guards and
// faults applied there.
constexpr const char* kAdminPrefix = "/__standin/";

// The query is parsed from the raw target after the first '?', so it holds only what stood in the
// URL.
RecordedRequest record_of(const httplib::Request& req) {
  RecordedRequest r;
  r.method = req.method;
  r.path = req.path;
  const size_t question = req.target.find('?');
  if (question != std::string::npos) r.query = parse_query(req.target.substr(question + 1));
  for (const auto& [name, value] : req.headers) {
    // cpp-httplib adds these itself; they were not sent by the client.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
    // The library's header map allows duplicates, and a repeated header stays as separate entries
    // here.
    r.headers.emplace_back(name, value);
  }
  r.body = req.body;
  return r;
}

// Cuts the header at its first blank and compares the scheme without regard to case: "BEARER abc"
// gives "abc". A missing header, a missing blank or another scheme gives an empty token.
std::string bearer_token(const RecordedRequest& request) {
  const std::string value = request.header("Authorization");
  const size_t blank = value.find(' ');
  if (blank == std::string::npos) return {};
  std::string scheme = value.substr(0, blank);
  // tolower is undefined for negative values, which a plain char may hold, hence the cast to
  // unsigned char first.
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "bearer") return {};
  return value.substr(blank + 1);
}

// The whole text has to be a number: "12" gives 12, while "12x" gives the fallback because only
// two of its three characters were used. Overflow throws and also ends in the fallback. The range
// is not checked here, so "0" and "-1" come through and callers must test for them.
int int_param(const RecordedRequest& request, const char* name, int fallback) {
  const std::string text = request.param(name);
  if (text.empty()) return fallback;
  try {
    size_t used = 0;
    const int value = std::stoi(text, &used);
    return used == text.size() ? value : fallback;
  } catch (const std::exception&) {
    return fallback;
  }
}

// Builds the answers that take the place of a route's own. dispatch deals with Slow and
// TruncatedBody itself, so these two only leave the switch for the default answer at the end.
Answer fault_answer(const Fault& fault, const RecordedRequest& request) {
  switch (fault.kind) {
    // Goes out with HTTP status 200; the failure shows only in the body's code and success.
    case FaultKind::BusinessError: {
      Json body = service_error(fault.code, fault.msg);
      body["data"] = nullptr;
      return Answer::json(body);
    }
    case FaultKind::HttpError:
    // Answers like HttpError; the status is written both into the body and on the HTTP response.
    case FaultKind::FailingPage:
      return Answer::json(Json{{"timestamp", "2024-01-01T00:00:00.000+08:00"},
                               {"status", fault.http_status},
                               {"error", "Internal Server Error"},
                               {"path", request.path}},
                          fault.http_status);
    // The HTTP status stays 200 although the page speaks of a 502, so only parsing the body
    // reveals the failure.
    case FaultKind::NotJson:
      return {200, "<html><head><title>502 Bad Gateway</title></head><body><h1>502 Bad Gateway</h1></body></html>",
              "text/html"};
    // Valid JSON, but a bare string where clients expect an object.
    case FaultKind::NotObject:
      return Answer::json(Json("服务暂不可用"));
    case FaultKind::ExpiredToken:
      return Answer::json(service_error(401, "登录已过期，请重新登录"), 401);
    // Echoes the page and limit as the client sent them. The route's handler does not run, so
    // neither set_page_size nor set_answer_shape affects this body.
    case FaultKind::EmptyList: {
      Json body = Json::object();
      body["code"] = 0;
      body["msg"] = "success";
      body["success"] = true;
      body["records"] = Json::array();
      body["total"] = 0;
      body["size"] = int_param(request, "limit", 10);
      body["current"] = int_param(request, "page", 1);
      body["pages"] = 0;
      return Answer::json(body);
    }
    // records is present but null, and the body has neither code nor success.
    case FaultKind::NullRecords:
      return Answer::json(Json{{"msg", fault.msg}, {"records", nullptr}, {"total", 0}});
    // Pairs code 0 with success false, so a client that looks at the code alone takes it for a
    // success.
    case FaultKind::SuccessFalse: {
      Json body = service_error(0, fault.msg);
      body["data"] = nullptr;
      return Answer::json(body);
    }
    case FaultKind::ConnectionReset: {
      Answer answer;
      answer.delivery = Delivery::ResetConnection;
      return answer;
    }
    case FaultKind::Slow:
    case FaultKind::TruncatedBody:
      break;
  }
  return {};
}

// Ports are stored in network byte order, hence ntohs. Other families, such as Unix sockets, give
// -1, which matches no real port.
int port_of(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return -1;
}

// Resets the server side of the connection between the two ports (a TCP RST, as when a
// proxy or the service drops the connection), so the client never gets an answer. The
// library keeps its socket and finds it dead when it writes.
void reset_connection(int local_port, int remote_port) {
  // With the error_code overload, a directory that cannot be opened gives an empty loop instead of
  // an exception.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    const int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_storage local{}, remote{};
    socklen_t local_size = sizeof local, remote_size = sizeof remote;
    // Files and pipes fail the first call, listening sockets the second, as they have no peer;
    // both are passed over.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remote_size) != 0)
      continue;
    // Connections accepted by this server share its local port, so the remote port is what singles
    // one out. A client in the same process holds the two ports the other way round, so its own
    // socket does not match.
    if (port_of(local) != local_port || port_of(remote) != remote_port) continue;
    // Disconnecting an established TCP socket sends a reset.
    sockaddr unspecified{};
    unspecified.sa_family = AF_UNSPEC;
    ::connect(fd, &unspecified, sizeof unspecified);
    return;
  }
}

void deliver(const Answer& answer, const httplib::Request& req, httplib::Response& res) {
  res.status = answer.status;
  switch (answer.delivery) {
    case Delivery::Whole:
      res.set_content(answer.body, answer.content_type.c_str());
      return;
    case Delivery::ResetConnection:
      reset_connection(req.local_port, req.remote_port);
      return;
    case Delivery::Truncated: {
      // The full length is announced, half the body is sent, then the connection closes.
      auto body = std::make_shared<std::string>(answer.body);
      // The provider runs after deliver has returned and the Answer is gone. The shared pointer
      // captured by value keeps the text alive until then.
      res.set_content_provider(body->size(), answer.content_type.c_str(),
                               [body](size_t, size_t, httplib::DataSink& sink) {
                                 // A body of 101 bytes is announced as 101 and sends 50. Returning
                                 // false tells the library to give up, so the client is left
                                 // waiting for bytes that do not come.
                                 sink.write(body->data(), body->size() / 2);
                                 return false;
                               });
      return;
    }
  }
}

}  // namespace

// Sets only the code inside the body. The HTTP status is chosen separately in Answer::json: an
// unknown store is reported as code 500 with HTTP status 200.
Json service_error(int code, const std::string& msg) {
  Json body = Json::object();
  body["code"] = code;
  body["msg"] = msg;
  body["success"] = false;
  return body;
}

// A style set by set_paging_style wins over the one the endpoint was registered with. They are
// kept in separate maps so that reset can drop the first and leave the second. Locks the
// non-recursive mutex, so it must not be called with the mutex held; the same goes for shape_of,
// page_size_of and pause.
PagingStyle StandinServer::Impl::paging_of(const std::string& path) {
  std::lock_guard lock(mutex);
  if (auto found = paging.find(path); found != paging.end()) return found->second;
  if (auto found = default_paging.find(path); found != default_paging.end()) return found->second;
  return PagingStyle::PagesAndTotal;
}

AnswerShape StandinServer::Impl::shape_of(const std::string& path) {
  std::lock_guard lock(mutex);
  const auto found = shapes.find(path);
  return found == shapes.end() ? AnswerShape::AsServed : found->second;
}

// The override can only lower the limit: with 20 set, a limit of 100 becomes 20 and a limit of 10
// stays 10.
int StandinServer::Impl::page_size_of(const std::string& path, int limit) {
  std::lock_guard lock(mutex);
  const auto found = page_sizes.find(path);
  return found == page_sizes.end() ? limit : std::min(limit, found->second);
}

// wait_for releases the mutex while it waits, so other requests carry on. The predicate absorbs
// spurious wakeups and ends the wait at once if stopping is already set.
void StandinServer::Impl::pause(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex);
  stop_signal.wait_for(lock, delay, [this] { return stopping; });
}

// The order of steps matters. Logging comes first, so refused and unknown requests are recorded
// too. Faults are taken after the guard, so a request without a valid credential gets its 401 and
// leaves them untouched.
Answer StandinServer::Impl::dispatch(const RecordedRequest& request) {
  log.add(request);
  Route route;
  {
    std::lock_guard lock(mutex);
    auto found = routes.find({request.method, request.path});
    if (found == routes.end()) return Answer::json(service_error(404, "Not Found"), 404);
    // The route is copied so that its handler can run without the mutex. Report handlers lock it
    // again through paging_of, page_size_of and shape_of, which would deadlock if it were still
    // held.
    route = found->second;
  }
  const Account* caller = nullptr;
  // The whole header is compared, so here the scheme "Basic" is case-sensitive, unlike the bearer
  // scheme. caller stays null on this branch.
  if (route.guard == Guard::ClientCredential) {
    const std::string expected = "Basic " + options.client_credential;
    if (request.header("Authorization") != expected)
      return Answer::json(service_error(401, "客户端认证失败"), 401);
  } else {
    caller = tokens.account_for(bearer_token(request));
    if (!caller) return Answer::json(service_error(401, "未登录或登录已失效"), 401);
  }
  const auto param = [&request](const std::string& name) { return request.param(name); };
  // A request without a readable page number counts as page 1 when faults are matched.
  if (auto fault = faults.take(request.path, int_param(request, "page", 1), param)) {
    // Runs the real handler, so the client receives the first half of a genuine answer.
    if (fault->kind == FaultKind::TruncatedBody) {
      Answer answer = route.handle(request, caller);
      answer.delivery = Delivery::Truncated;
      return answer;
    }
    // Other kinds replace the answer and the handler does not run. Slow only waits and then falls
    // through to the normal answer.
    if (fault->kind != FaultKind::Slow) return fault_answer(*fault, request);
    pause(fault->delay);
  }
  return route.handle(request, caller);
}

// Both parameters must be whole numbers: empty text and overflow throw and end as nothing, as does
// an end before the start. Equal bounds are accepted. Only the first requested store is used.
std::optional<SalesWindow> ReportRequest::window(const char* start_param, const char* end_param) const {
  try {
    const std::string start = request.param(start_param), end = request.param(end_param);
    size_t used_start = 0, used_end = 0;
    const long long from = std::stoll(start, &used_start), to = std::stoll(end, &used_end);
    if (used_start != start.size() || used_end != end.size() || to < from) return std::nullopt;
    return ledger.window(store, from, to);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

namespace {
// Epoch milliseconds of a local "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS"; an end is the last
// millisecond of its day or second.
std::optional<std::int64_t> local_time_ms(const std::string& text, bool end) {
  const auto day_start = local_day_start_ms(text.substr(0, 10));
  if (!day_start) return std::nullopt;
  if (text.size() == 10) {
    if (!end) return day_start;
    // The end comes from the start of the next day rather than from a fixed day length. The
    // 24-hour figure is used only when the next date yields no start.
    const auto next = local_day_start_ms(next_date(text));
    return next ? *next - 1 : *day_start + 86400000 - 1;
  }
  // tail catches anything after the seconds: sscanf then returns 4 instead of 3 and the text is
  // refused. "12:30:45" converts exactly three fields.
  int hour = 0, minute = 0, second = 0;
  char tail = 0;
  if (text.size() != 19 || text[10] != ' ' ||
      std::sscanf(text.c_str() + 11, "%2d:%2d:%2d%c", &hour, &minute, &second, &tail) != 3 || hour > 23 ||
      minute > 59 || second > 59) {
    return std::nullopt;
  }
  // "01:02:03" adds (62 * 60 + 3) * 1000 = 3723000 ms to the day's start; as an end it adds
  // 3723999, covering the whole second.
  const std::int64_t ms = *day_start + ((hour * 60LL + minute) * 60 + second) * 1000;
  return end ? ms + 999 : ms;
}
}  // namespace

// Takes the store index from the caller, so a handler whose request names several stores can ask
// for each one's window.
std::optional<SalesWindow> ReportRequest::local_time_window(const char* start_param, const char* end_param,
                                                           int store_index) const {
  const auto from = local_time_ms(request.param(start_param), false);
  const auto to = local_time_ms(request.param(end_param), true);
  if (!from || !to || *to < *from) return std::nullopt;
  return ledger.window(store_index, *from, *to);
}

// The handler captures this, which works because the server cannot be copied or moved and its
// destructor stops HTTP first. Routes are registered here, before start or serve can take a
// request.
StandinServer::StandinServer(StandinOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    const RecordedRequest request = record_of(req);
    const Answer answer = request.path.rfind(kAdminPrefix, 0) == 0 ? handle_admin(*this, *impl_, request)
                                                                     : impl_->dispatch(request);
    // Logged before delivery, so an answer that ends as a reset connection still appears with its
    // default status 200.
    if (impl_->options.log_requests)
      log_line("[standin] " + request.method + " " + request.path + " " + std::to_string(answer.status));
    deliver(answer, req, res);
  };
  auto& http = impl_->http.server();
  // One catch-all per method: dispatch does the routing, so an unknown path gets the service's
  // JSON 404 instead of the library's.
  http.Get(R"(/.*)", handler);
  http.Post(R"(/.*)", handler);
  http.Delete(R"(/.*)", handler);
  add_login_routes(*impl_);
  add_sales_report_routes(*this);
  add_stock_routes(*this);
  // The routes receive the same plants object that plant_purchase_difference changes and reset
  // clears.
  add_purchase_routes(*this, impl_->purchase_plants);
  add_profit_report_routes(*this);
  add_payment_routes(*this);
  add_order_routes(*this);
}

StandinServer::~StandinServer() { stop(); }

int StandinServer::start(int port) { return impl_->http.start("127.0.0.1", port); }

bool StandinServer::serve(int port, const std::function<void(int)>& on_bound) {
  return impl_->http.listen_blocking("127.0.0.1", port, on_bound);
}

// The flag is set under the mutex so that pause cannot miss it between testing it and falling
// asleep. Waiting requests are woken before HTTP is stopped, so a long Slow fault does not hold up
// the shutdown.
void StandinServer::stop() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->stop_signal.notify_all();
  impl_->http.stop();
}

int StandinServer::port() const { return impl_->http.port(); }
std::string StandinServer::base_url() const { return impl_->base_url(); }
std::string StandinServer::login_url() const { return base_url() + kLoginPath; }

// Wraps the JSON handler as a text handler, so both kinds of endpoint share one path for checks,
// paging and reshaping.
void StandinServer::add_report_endpoint(const std::string& path, const std::string& store_param,
                                        PagingStyle default_paging, ReportHandler handler) {
  add_report_text_endpoint(path, store_param, default_paging,
                           [handler](const ReportRequest& report) { return handler(report).dump(); });
}

// Registering a path again replaces its route and default paging.
void StandinServer::add_report_text_endpoint(const std::string& path, const std::string& store_param,
                                             PagingStyle default_paging, ReportTextHandler handler) {
  Impl& impl = *impl_;
  Route route;
  route.guard = Guard::BearerToken;
  // Capturing impl by reference is sound because the route is stored inside that same Impl. The
  // remaining captures are copies, as the arguments are gone when a request arrives.
  route.handle = [&impl, path, store_param, handler](const RecordedRequest& request, const Account* caller) {
    const Merchant& merchant = impl.ledger.merchant();
    std::vector<int> stores;
    const std::string named = request.param(store_param);
    // "12,15" gives "12" and "15": begin goes 0, 3, 6 and 6 is past the size of 5. An empty
    // parameter names no store, but an empty piece, as after the comma in "12,", is looked up like
    // any other name.
    for (size_t begin = 0; begin <= named.size() && !named.empty();) {
      const size_t comma = std::min(named.find(',', begin), named.size());
      stores.push_back(merchant.store_index(named.substr(begin, comma - begin)));
      begin = comma + 1;
    }
    // With no store named, the header picks one by its code. A missing or unmatched header leaves
    // the caller's own store.
    if (stores.empty()) {
      int store = caller->store_index;
      const std::string code = request.header("selectbystoresyscode");
      for (size_t i = 0; i < merchant.stores().size(); ++i)
        if (!code.empty() && merchant.stores()[i].sys_code == code) store = static_cast<int>(i);
      stores.push_back(store);
    }
    // One unknown or forbidden store refuses the whole request. Negative indexes must be stopped
    // here, before handlers use them to index the merchant's stores.
    for (int store : stores) {
      if (store < 0) return Answer::json(service_error(500, "门店不存在"));
      if (caller->kind != AccountKind::Head && store != caller->store_index)
        return Answer::json(service_error(403, "无权查看该门店数据"));
    }
    // Holds references to the request, caller and ledger, so a handler must not keep it after
    // returning. The values are positional and have to follow the order of ReportRequest's fields.
    ReportRequest report{request,
                         *caller,
                         stores.front(),
                         int_param(request, "page", 1),
                         impl.page_size_of(path, int_param(request, "limit", 10)),
                         impl.paging_of(path),
                         impl.ledger,
                         stores};
    // Tested after the page size override. A limit of "0" is refused here, while "abc" has already
    // become the fallback 10.
    if (report.page < 1 || report.limit < 1) return Answer::json(service_error(400, "分页参数不正确"));
    return Answer{200, reshaped_answer(handler(report), impl.shape_of(path)), "application/json;charset=UTF-8"};
  };
  std::lock_guard lock(impl.mutex);
  impl.routes[{"GET", path}] = std::move(route);
  impl.default_paging[path] = default_paging;
}

void StandinServer::add_fault(const std::string& path, Fault fault) { impl_->faults.add(path, std::move(fault)); }
void StandinServer::clear_faults() { impl_->faults.clear(); }

void StandinServer::set_paging_style(const std::string& path, PagingStyle style) {
  std::lock_guard lock(impl_->mutex);
  impl_->paging[path] = style;
}

void StandinServer::set_answer_shape(const std::string& path, AnswerShape shape) {
  std::lock_guard lock(impl_->mutex);
  impl_->shapes[path] = shape;
}

void StandinServer::set_page_size(const std::string& path, int records) {
  std::lock_guard lock(impl_->mutex);
  impl_->page_sizes[path] = records;
}

void StandinServer::set_bad_amount_days(std::set<std::string> dates) {
  std::lock_guard lock(impl_->mutex);
  impl_->bad_amount_days = std::move(dates);
}

// Returns a copy made under the lock, so callers can search it while another thread replaces the
// set.
std::set<std::string> StandinServer::bad_amount_days() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->bad_amount_days;
}

void StandinServer::expire_tokens() { impl_->tokens.expire_all(); }

// Routes, default paging styles and issued tokens are kept, so a client that is logged in can go
// on without a new login.
void StandinServer::reset() {
  impl_->faults.clear();
  impl_->log.clear();
  impl_->ledger.set_big_days({});
  impl_->purchase_plants.clear();
  impl_->ledger.clear_voided_sales();
  std::lock_guard lock(impl_->mutex);
  impl_->paging.clear();
  impl_->shapes.clear();
  impl_->page_sizes.clear();
  impl_->bad_amount_days.clear();
}

std::vector<RecordedRequest> StandinServer::requests() const { return impl_->log.all(); }
std::vector<RecordedRequest> StandinServer::requests_to(const std::string& path) const {
  return impl_->log.to_path(path);
}
void StandinServer::clear_requests() { impl_->log.clear(); }

LedgerStore& StandinServer::ledger() { return impl_->ledger; }
const Merchant& StandinServer::merchant() const { return impl_->ledger.merchant(); }

namespace {
// The last millisecond is included: a day starting at S whose successor starts at S + 86400000
// runs to S + 86399999. An unknown store or unreadable date gives nothing, which the methods below
// turn into an empty list.
std::optional<SalesWindow> day_window(LedgerStore& ledger, const std::string& store_id, const std::string& date) {
  const int store = ledger.merchant().store_index(store_id);
  const auto start = local_day_start_ms(date);
  if (store < 0 || !start) return std::nullopt;
  const auto next = local_day_start_ms(next_date(date));
  return ledger.window(store, *start, next.value_or(*start + 86400000) - 1);
}
}  // namespace

std::vector<Json> StandinServer::category_records(const std::string& store_id, const std::string& date) {
  auto window = day_window(impl_->ledger, store_id, date);
  return window ? category_summary_records(*window) : std::vector<Json>{};
}

std::vector<Json> StandinServer::item_summary_records(const std::string& store_id, const std::string& date, int limit) {
  auto window = day_window(impl_->ledger, store_id, date);
  if (!window) return {};
  // The namespace is spelled out because the bare name would find this member function instead of
  // the view's.
  auto all = standin::item_summary_records(*window);
  std::vector<Json> out;
  // A limit below 1 counts as 1; zero would divide by zero below and keep the loop from advancing.
  const std::size_t page_size = static_cast<std::size_t>(std::max(limit, 1));
  // Room for the records and one subtotal per page: 5 records at 2 per page reserve 5 + 2 + 1 = 8,
  // exactly 5 records and 3 subtotals.
  out.reserve(all.size() + all.size() / page_size + 1);
  for (std::size_t first = 0; first < all.size(); first += page_size) {
    const auto begin = all.begin() + static_cast<std::ptrdiff_t>(first);
    const auto end = all.begin() + static_cast<std::ptrdiff_t>(std::min(first + page_size, all.size()));
    std::vector<Json> page(std::make_move_iterator(begin), std::make_move_iterator(end));
    // Must be computed before the page's records are moved into out, as they are emptied by the
    // move.
    Json subtotal = item_page_subtotal(page);
    out.insert(out.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    out.push_back(std::move(subtotal));
  }
  return out;
}

// Uses the ledger's own now_ms as the moment of the stock.
std::string StandinServer::stock_records_text(const std::string& store_id, bool with_zero) {
  const int store = merchant().store_index(store_id);
  if (store < 0) return "[]";
  return standin::stock_records_text(merchant(), store, stock_lines(impl_->ledger, store, impl_->ledger.now_ms(), with_zero));
}

namespace {
// Goes on until a page comes back empty. 450 records give pages of 200, 200 and 50, each followed
// by the same total line, 453 entries in all. No records means no total line either.
std::vector<Json> all_pages(const PurchaseAnswer& answer) {
  constexpr int kLimit = 200;
  std::vector<Json> out;
  for (int page = 1;; ++page) {
    auto slice = slice_page(answer.records, page, kLimit);
    if (slice.records.empty()) break;
    out.insert(out.end(), slice.records.begin(), slice.records.end());
    out.push_back(answer.total_line);
  }
  return out;
}
}  // namespace

std::vector<Json> StandinServer::vendor_purchase_records(const std::string& store_id, const std::string& date) {
  auto window = day_window(impl_->ledger, store_id, date);
  return window ? all_pages(vendor_purchase_answer(*window, impl_->purchase_plants)) : std::vector<Json>{};
}

std::vector<Json> StandinServer::item_flow_records(const std::string& store_id, const std::string& date,
                                                   const std::string& order_type) {
  auto window = day_window(impl_->ledger, store_id, date);
  return window ? all_pages(item_flow_answer(*window, order_type, impl_->purchase_plants)) : std::vector<Json>{};
}

void StandinServer::plant_purchase_difference(Plant plant) { impl_->purchase_plants.add(std::move(plant)); }
void StandinServer::clear_purchase_plants() { impl_->purchase_plants.clear(); }

std::vector<Json> StandinServer::item_profit_records(const std::string& store_id, const std::string& date,
                                                    bool renamed) {
  auto window = day_window(impl_->ledger, store_id, date);
  if (!window) return {};
  auto records = standin::item_profit_records(*window, renamed);
  // The total is built from the window, not from the records above, and is left out when there are
  // none.
  if (!records.empty()) records.push_back(item_profit_total_line(*window));
  return records;
}

std::vector<Json> StandinServer::store_profit_records(const std::string& store_id, const std::string& date) {
  auto window = day_window(impl_->ledger, store_id, date);
  return window ? standin::store_profit_records(*window) : std::vector<Json>{};
}

std::vector<Json> StandinServer::payment_flow_records(const std::string& store_id, const std::string& date) {
  auto window = day_window(impl_->ledger, store_id, date);
  if (!window) return {};
  PaymentViewOptions options;
  // Days are matched as text, so the date must be written just as it was given to
  // set_bad_amount_days.
  options.bad_amount = bad_amount_days().count(date) > 0;
  return standin::payment_flow_records(*window, options);
}

std::vector<Json> StandinServer::sales_document_records(const std::string& store_id, const std::string& date) {
  auto window = day_window(impl_->ledger, store_id, date);
  if (!window) return {};
  OrderViewOptions options;
  options.bad_amount = bad_amount_days().count(date) > 0;
  return standin::sales_document_records(*window, options);
}

std::vector<Json> StandinServer::sales_line_records(const std::string& store_id, const std::string& date) {
  auto window = day_window(impl_->ledger, store_id, date);
  if (!window) return {};
  OrderViewOptions options;
  // Looks up the same set as sales_document_records, so both views of a day carry the bad amount
  // together.
  options.bad_amount = bad_amount_days().count(date) > 0;
  return standin::sales_line_records(*window, options);
}

// Checks no password. An unknown user gives an empty string; storeType is 2 for a Head account and
// 1 for others.
std::string StandinServer::token_for(const std::string& username) {
  const Account* account = merchant().find_account(username);
  if (!account) return {};
  return impl_->tokens.issue(*account, Json{{"user_name", account->username},
                                           {"storeType", account->kind == AccountKind::Head ? 2 : 1}});
}

}  // namespace tabrix::standin
