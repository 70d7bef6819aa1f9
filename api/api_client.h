#pragma once
// The one authenticated client of the cloud service's back-office API.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "api/auth_context.h"
#include "api/service_settings.h"
#include "common/json.h"

namespace tabrix::api {

// The one failure type of the client; its Chinese text is shown to the user unchanged.
class ApiError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One store as the store list returns it (a JSON object); read for id, storeName, storeSysCode.
using StoreRecord = Json;
using NameValues = std::vector<std::pair<std::string, std::string>>;  // ordered query params or headers

enum class BrowserIdentity { Chrome141, Chrome142, Chrome147, Chrome149 };

// Which header groups an endpoint sends, and in which letter case.
struct HeaderGroups {
  bool lower_case_names = false;   // standard headers with lower-case names
  bool browser_fetch = false;      // accept-language, priority, sec-fetch-*, userip
  bool no_cache = false;           // cache-control, pragma
  bool operator_header = false;    // operator = username
  bool sanitize_operator = false;  // operator value through _safe_header_value
  bool sanitize_area_code = false;       // areaCode value through _safe_header_value
  bool sanitize_store_sys_code = false;  // selectbystoresyscode value through _safe_header_value
  bool client_hints = true;              // sec-ch-ua, sec-ch-ua-mobile, sec-ch-ua-platform
  bool priority_and_userip = false;      // priority and userip without the rest of browser_fetch
};

// Decides whether a parsed answer is one the endpoint understands; an unrecognised answer is
// logged and retried, then fails with its msg / message / the endpoint's default error.
using AnswerCheck = std::function<bool(const Json&)>;

// Where an endpoint's answers keep their records list.
enum class RecordsAt {
  // The top-level "records" only; an answer without that key is an empty page, a null one is
  // no list.
  TopLevel,
  // The top-level "records" when the answer has that key (null: no records), else the one
  // inside "data"; no records at all next to `code` 0 is an empty list.
  TopLevelElseData,
  // The top-level "records" unless that key is missing or null; then "data" is the envelope,
  // its records and its counts. Only a list is an answer; an empty day sends an empty list.
  TopLevelElseDataWhenNull,
};

// Which pages the reader asks for after the first.
enum class PagingRule {
  // Pages 2..N when the answer announces N > 1 pages (pages, totalPages); otherwise on from
  // page 2 while a total (total, totalCount, totalRecords) beyond the records that arrived, or a
  // full page, says there is more, until a short or empty page. Counts are read at the top,
  // then inside "data", and compared with every record of the pages, kept or not.
  PageCountElseTotal,
  // The same, with the total compared with the kept records (a service whose total leaves its
  // summary lines out).
  PageCountElseTotalOfKept,
  // Page after page until one keeps no records or the envelope's page count is reached (1 when
  // missing or zero); a page count of 1 gives way to a total that announces more records than
  // were kept, rounded up to whole pages of the limit.
  UntilPageCount,
  // The same, and the list also ends once the kept records reach the envelope's total.
  UntilPageCountOrTotal,
};

// What one report endpoint passes to the shared reader: its address, texts and tags.
struct EndpointSpec {
  std::string path;             // relative to api_domain, e.g. "/order/posSalesdetail/salesCountPage"
  std::string log_tag;          // e.g. "[请求分类数据]"
  std::string failure_prefix;   // ApiError text before ": " on transport/HTTP failures
  std::string non_json_text;    // ApiError text for a body that is not JSON
  std::string default_error;    // ApiError text for an unrecognised answer without msg/message
  BrowserIdentity identity = BrowserIdentity::Chrome141;
  HeaderGroups headers;
  std::string method = "GET";   // "GET" (query parameters) or "POST" (JSON body)
  std::chrono::milliseconds timeout{45000};
  int retries = 2;              // extra attempts after the first

  // The request log line before each attempt of the first request: "{log_tag} url=... params=...
  // headers=...". Empty logged_params = every parameter; logged_headers absent = every header,
  // an empty list = no headers part. Authorization is always written as "***".
  std::vector<std::string> logged_params;
  std::optional<std::vector<std::string>> logged_headers;
  // Logged before retrying an unrecognised answer: "{anomaly_tag} status=.. payload=.." for a JSON
  // object, "{non_object_tag} status=.. body=.." for other JSON. Empty tags fall back to log_tag.
  std::string anomaly_tag;
  std::string non_object_tag;
  std::string paging_tag = "[分页查询]";
  // Where the endpoint's answers keep their list, and which pages it asks for after the first.
  RecordsAt records_at = RecordsAt::TopLevelElseData;
  PagingRule paging = PagingRule::PageCountElseTotal;
  // Counts of 0 are passed over like missing ones (the first non-zero of the count's keys).
  bool zero_count_is_absent = false;
  // Optional record filter of paged lists (e.g. dropping the service's summary line): the
  // records it drops are not returned, and the paging rule says whether they count.
  std::function<bool(const Json&)> keep_record;
  // Which answers of a paged list are list answers, checked on every page (empty: what the
  // endpoint's records_at reads as a list or as an empty one; an answer carrying an error never).
  AnswerCheck list_answer;
};

// What an endpoint that reads its answer bodies itself made of one (HTTP status below 400).
enum class BodyKind { Accepted, NotJson, Unrecognised };
struct BodyVerdict {
  BodyKind kind = BodyKind::Accepted;
  std::string message;  // Unrecognised: the answer's msg / message, empty when it has none
};

// One answer's list as its endpoint reads it (records_at): the records and the object that
// holds them with their counts, the answer itself or its "data". No records: no list.
struct ListReading {
  const Json* records = nullptr;
  const Json* envelope = nullptr;
};
ListReading read_list(RecordsAt at, const Json& answer);

// Whether an answer is one page of a list the endpoint understands: no error, and a records
// list where records_at reads one, or an answer that records_at reads as an empty list.
bool is_list_answer(const EndpointSpec& spec, const Json& answer);

// Whether an answer reports a failure: `code` present and not 0 (a number or a text), or
// `success` false. Such an answer is a failed attempt, never an empty list.
bool answer_carries_error(const Json& answer);

// A count of a page map (`total`, `pages`, ...) in an object: a number or a numeric text;
// `fallback` when absent or unreadable.
long long page_map_count(const Json& object, const char* key, long long fallback);

// The page map of an answer the endpoint accepted, read from the envelope of its list:
// `total` (0), `size` (the limit, else 0), `pages` (1) and `current` (the page asked for) when
// absent, the records the endpoint keeps, and `summary` (an empty object when absent or no
// object). An answer without a list gives an empty page.
struct PageMap {
  long long total = 0, size = 0, pages = 1, current = 1;
  std::vector<Json> records;
  Json summary = Json::object();
};
PageMap read_page_map(const EndpointSpec& spec, const Json& answer, int page, std::optional<int> limit);

// How a paged endpoint asks for page n (1-based): the full parameter list of that page.
using PageParams = std::function<NameValues(int page)>;

struct PagedResult {
  std::vector<Json> records;   // every record of every page, in answer order
  Json first_answer;           // the first page's whole answer (for summaries)
};

// Minimal HTTP exchange used by the client; the real one runs on libcurl.
struct HttpRequest {
  std::string method;  // GET or POST
  std::string url;     // with the query string already attached
  NameValues headers;
  std::string body;
  std::chrono::milliseconds timeout{45000};
};
struct HttpResponse {
  long status = 0;
  std::string body;
};
class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // Throws std::runtime_error with the transport's error text on connection failures/time-outs.
  virtual HttpResponse send(const HttpRequest& request) = 0;
  // Takes back the body of an answer that was read, so that the next answer on this thread
  // can be received into its memory: a big answer then costs no fresh pages.
  virtual void recycle(std::string&& body) { (void)body; }
};

class ApiClient {
 public:
  explicit ApiClient(ServiceSettings settings = {}, std::unique_ptr<HttpTransport> transport = nullptr);
  ~ApiClient();
  ApiClient(const ApiClient&) = delete;
  ApiClient& operator=(const ApiClient&) = delete;

  // A copy of the current context; ApiError "尚未登录，请先进行登录。" before login.
  AuthContext auth() const;
  AuthContext login(const std::string& username, const std::string& password);
  std::vector<StoreRecord> fetch_store_list(const std::string& store_name = "", const std::string& province_name = "",
                                            const std::string& city_name = "", const std::string& region_name = "",
                                            const std::string& tag_name = "", int page = 1, int limit = 100000);
  void switch_store(const std::string& store_id, const std::string& store_sys_code, const std::string& store_name);
  void install_context(const AuthContext& context);
  std::string _build_transaction_id(const std::string& store_sys_code) const;

  // The standard headers (plus the endpoint's header groups) for one call, built once per call.
  NameValues build_headers(const EndpointSpec& spec) const;

  // One request under the endpoint's retry rule; returns the parsed JSON answer (any JSON value).
  // With a check, answers it rejects count as unrecognised; without one every JSON value is accepted.
  Json request_json(const EndpointSpec& spec, const NameValues& params, const Json* body = nullptr,
                    const AnswerCheck& recognised = {});

  // One request under the endpoint's retry rule for an endpoint that reads the body itself (its
  // numbers must keep their text, or a JSON tree would hold it too dearly). `read` sees the body
  // of every attempt that did not fail in transport: NotJson fails at once with the endpoint's
  // non-JSON text, Unrecognised is retried and then fails with its message or the default error.
  // `read` may take the body away (swap it for a string whose memory the transport reuses).
  void request_body(const EndpointSpec& spec, const NameValues& params,
                    const std::function<BodyVerdict(HttpResponse&)>& read);

  // The shared paged-list reader: the first page under the retry rule, then the pages the
  // endpoint's paging rule asks for. A later page that fails is retried under the same rule
  // and, when it still fails, fails the whole call.
  PagedResult fetch_paged(const EndpointSpec& spec, const PageParams& page_params, int limit,
                          const Json* body_template = nullptr);

  // Held by every store-switched download for its whole store-day (switch, fetch, switch back)
  // and by own-store cycles around each fetch, so store-dependent requests never interleave.
  std::recursive_mutex& store_session_mutex() { return store_session_mutex_; }

  // Test seams: retry pause and clock.
  void set_pause_function(std::function<void(std::chrono::milliseconds)> pause);
  void set_clock(std::function<long long()> epoch_millis_now);
  const ServiceSettings& settings() const { return settings_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  ServiceSettings settings_;
  mutable std::mutex context_mutex_;
  std::optional<AuthContext> context_;
  std::recursive_mutex store_session_mutex_;
};

// Replaces characters outside Latin-1 by "?" and control characters (CR, LF, ...) too,
// so a value can never add a header. Empty for empty input.
std::string _safe_header_value(const std::string& value);

}  // namespace tabrix::api
