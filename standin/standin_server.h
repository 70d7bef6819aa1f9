#pragma once
// The stand-in cloud service: an in-process HTTP server on 127.0.0.1 that answers the
// login, the store list and every report endpoint as a view of one generated ledger,
// records every request, and fails on demand the way the real service does.
//
//   tabrix::standin::StandinServer standin;          // seed 20240601, default credential
//   standin.start();                                  // any free port
//   settings.login_url = standin.login_url();
//   standin.add_fault(kCategoryPath, {.kind = FaultKind::HttpError, .times = 2});
//   auto sent = standin.requests_to(kCategoryPath);   // what the client sent
//   auto expected = standin.category_records(store_id, "2024-05-03");
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/json.h"
#include "standin/fault_switches.h"
#include "standin/ledger_store.h"
#include "standin/paged_answer.h"
#include "standin/purchase_plants.h"
#include "standin/request_log.h"

namespace tabrix::standin {

inline constexpr const char* kDefaultClientCredential = "dmVsbW9yYS13ZWI6dmVsbW9yYS1zZWNyZXQ=";
inline constexpr std::uint64_t kDefaultSeed = 20240601;

inline constexpr const char* kLoginPath = "/ucenter/getToken";
inline constexpr const char* kStoreListPath = "/api/posStore/selectStoreByAddress";
inline constexpr const char* kCategoryPath = "/order/posSalesdetail/salesCountPage";
inline constexpr const char* kItemSummaryPath = "/order/posSalesdetail/selectPosSalesdetailSummaryPage";
inline constexpr const char* kStockPath = "/api/stockController/page";
inline constexpr const char* kVendorPurchasePath = "/api/posStockflowrh/summaryByVendor";
inline constexpr const char* kItemFlowPath = "/api/posStockflowdetail/getFlowItemCount";
inline constexpr const char* kItemProfitPath = "/order/posSalesdetail/selectSalesDetails";
inline constexpr const char* kStoreProfitPath = "/order/posSalesdetail/selectGrossProfitByStore";
inline constexpr const char* kPaymentFlowPath = "/order/posSalespay/detailPage";
inline constexpr const char* kSalesListPath = "/order/posSalesh/page";
inline constexpr const char* kSalesDetailPath = "/order/posSalesdetail/page";

struct StandinOptions {
  std::uint64_t seed = kDefaultSeed;
  std::string client_credential = kDefaultClientCredential;  // the web client's Basic credential
  bool log_requests = false;                                  // one stdout line per request
  MerchantShape shape;                                        // larger merchants for benchmarks
};

// What a report endpoint's handler gets: the checked caller, the store it asked for,
// its page and limit.
struct ReportRequest {
  const RecordedRequest& request;
  const Account& account;
  int store = 0;  // index into Merchant::stores()
  int page = 1;
  int limit = 10;
  PagingStyle paging = PagingStyle::PagesAndTotal;
  LedgerStore& ledger;
  // Every store a comma-separated store parameter named, in order (`store` is the first).
  std::vector<int> stores = {};

  // The window of two epoch-millisecond parameters; nothing when either is not a number.
  std::optional<SalesWindow> window(const char* start_param, const char* end_param) const;
  // The window of two local-time parameters of one store: "YYYY-MM-DD" (a start at the day's
  // beginning, an end at its last millisecond) or "YYYY-MM-DD HH:MM:SS" (an end takes its
  // whole second); nothing for other texts.
  std::optional<SalesWindow> local_time_window(const char* start_param, const char* end_param, int store_index) const;
};
// Returns the JSON answer (HTTP 200).
using ReportHandler = std::function<Json(const ReportRequest&)>;
// Returns the JSON answer as text, for answers whose numbers a JSON value cannot hold.
using ReportTextHandler = std::function<std::string(const ReportRequest&)>;

class StandinServer {
 public:
  explicit StandinServer(StandinOptions options = {});
  ~StandinServer();
  StandinServer(const StandinServer&) = delete;
  StandinServer& operator=(const StandinServer&) = delete;

  // Serves on 127.0.0.1 in the background (port 0 = any free port); the bound port, or -1.
  int start(int port = 0);
  // Serves on the calling thread until stop(); false when the port cannot be bound.
  bool serve(int port, const std::function<void(int)>& on_bound = {});
  void stop();
  int port() const;
  std::string base_url() const;   // "http://127.0.0.1:PORT"
  std::string login_url() const;  // base_url() + kLoginPath

  // A report endpoint: bearer checked, the store taken from `store_param` (else from the
  // selectbystoresyscode header, else the caller's own store), faults applied, then `handler`.
  void add_report_endpoint(const std::string& path, const std::string& store_param, PagingStyle default_paging,
                           ReportHandler handler);
  void add_report_text_endpoint(const std::string& path, const std::string& store_param, PagingStyle default_paging,
                                ReportTextHandler handler);

  void add_fault(const std::string& path, Fault fault);
  void clear_faults();
  void set_paging_style(const std::string& path, PagingStyle style);
  // The envelope and counts the endpoint's list answers take from now on; reset() lifts it.
  void set_answer_shape(const std::string& path, AnswerShape shape);
  // Pages of at most `records` records whatever limit the client asks for, as a service with
  // a smaller page size answers (the page counts say so); reset() lifts it.
  void set_page_size(const std::string& path, int records);
  void expire_tokens();  // every token issued so far answers 401 from now on
  // On these days one payment line, one sales document and one item line per store carry an
  // amount that is no number.
  void set_bad_amount_days(std::set<std::string> dates);
  std::set<std::string> bad_amount_days() const;
  // Faults, paging styles, big days, voided sales, bad amount days and the request log back
  // to their start.
  void reset();

  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests_to(const std::string& path) const;
  void clear_requests();

  LedgerStore& ledger();
  const Merchant& merchant() const;
  // Exactly what the endpoints answer for one store (id) and local day, all pages joined.
  std::vector<Json> category_records(const std::string& store_id, const std::string& date);
  // Includes the "小计" line that closes each page of `limit` records.
  std::vector<Json> item_summary_records(const std::string& store_id, const std::string& date, int limit = 2000);
  // Every payment line of the day in answer order, without the per-page "合计:" lines (the
  // deposit line with an empty createdTime included).
  std::vector<Json> payment_flow_records(const std::string& store_id, const std::string& date);
  // The sales documents and their item lines of one store and local day in answer order, all
  // pages joined, without the summary lines closing each page.
  std::vector<Json> sales_document_records(const std::string& store_id, const std::string& date);
  std::vector<Json> sales_line_records(const std::string& store_id, const std::string& date);

  // The stock endpoint's records of a store (id) now, all pages joined, " 合计 " last, as JSON
  // text (its numbers keep digits a double would lose); "[]" for an unknown store.
  std::string stock_records_text(const std::string& store_id, bool with_zero);
  // The vendor summary and the item flow (one order type) of a store and day, all pages
  // of 200 joined, each page closed by its "合计" line.
  std::vector<Json> vendor_purchase_records(const std::string& store_id, const std::string& date);
  std::vector<Json> item_flow_records(const std::string& store_id, const std::string& date,
                                      const std::string& order_type);
  // A difference between the two for one store-day (purchase_plants.h); reset() clears them.
  void plant_purchase_difference(Plant plant);
  void clear_purchase_plants();
  // The item profit records of one store and local day, the "合计" line last; `renamed`: as
  // answered once the day has been asked for before.
  std::vector<Json> item_profit_records(const std::string& store_id, const std::string& date, bool renamed = false);
  // The store's gross-profit line of one local day (none on a day without sales).
  std::vector<Json> store_profit_records(const std::string& store_id, const std::string& date);

  // A live token of a demo account, without a login round trip.
  std::string token_for(const std::string& username);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tabrix::standin
