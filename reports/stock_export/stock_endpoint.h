#pragma once
// The cloud service's stock endpoint: the current stock of one store, one page at a time.
//
// Its answers are read as they are parsed rather than into a JSON tree: the file must show every
// number as the service wrote it, and a big store answers thousands of records.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "api/api_client.h"
#include "common/json.h"

namespace tabrix::reports::stock_export {

inline constexpr const char* kStockPath = "/api/stockController/page";

// One column of the stock file: its heading and the record field it shows.
struct StockColumn {
  const char* heading;
  const char* field;
};
inline constexpr std::size_t kStockColumnCount = 25;
const std::array<StockColumn, kStockColumnCount>& stock_columns();
std::vector<std::string> stock_headings();

// One stock record as the file shows it: each column's field as text, trimmed; empty when the
// field is missing or null; numbers as written in the answer; objects and arrays as their JSON.
using StockFields = std::array<std::string_view, kStockColumnCount>;

// The records of one page, their fields kept end to end in one block of text: a page of a
// thousand records costs two allocations, kept from page to page.
class StockRecords {
 public:
  std::size_t size() const { return ends_.size() / kStockColumnCount; }
  bool empty() const { return ends_.empty(); }
  // Views into this list, valid until it changes.
  StockFields operator[](std::size_t record) const;
  void add(const StockFields& fields);
  void clear() {  // the memory stays for the next page
    text_.clear();
    ends_.clear();
  }

 private:
  std::string text_;
  std::vector<std::size_t> ends_;  // where each field ends in text_
};

// The page map of one answer. `pages` is 1 when the answer gives none (or 0); `pages_given`
// says whether it gave one.
struct StockPage {
  long long total = 0;
  long long size = 0;
  long long pages = 1;
  long long current = 1;
  bool pages_given = false;
  bool total_given = false;
  StockRecords records;  // every object of `records`, in answer order
  std::size_t record_count = 0;  // objects of `records`, also when they were only counted
  Json summary = Json::object();
};

api::EndpointSpec stock_endpoint_spec(int retries = 2);

// The full ordered query of one page of one store.
api::NameValues stock_page_params(const std::string& store_id, int page, int limit, bool exclude_zero_stock);

// What one answer body is: not JSON, an error (code present and not zero, success false, or no
// JSON object at all) with its message, or a page. The page's other keys take their defaults.
// The body is read in one pass without a tree: a big store answers thousands of records.
struct StockAnswer {
  api::BodyKind kind = api::BodyKind::Accepted;
  std::string message;  // for an error: the answer's msg, else its message
  StockPage page;
};
StockAnswer read_stock_answer(std::string_view body, int page, int limit);
// The same into a page whose memory is reused; the page is left empty unless accepted.
api::BodyVerdict read_stock_answer(std::string_view body, int page, int limit, StockPage& into);
// The same verdict and page map, the records only counted: what decides the next request,
// without the cost of keeping the records.
api::BodyVerdict check_stock_answer(std::string_view body, int page, int limit, StockPage& into);

// One page of the store's stock (the store is named only by storeIds; the context is not
// switched). ApiError after the retries: "获取门店库存失败: …" for transport and HTTP failures,
// "库存接口返回非JSON格式，请稍后重试。" at once for a body that is not JSON, the answer's message
// or "库存接口返回错误。" for an answer carrying an error.
StockPage fetch_stock_page(api::ApiClient& client, const std::string& store_id, int page = 1, int limit = 500,
                           int retries = 2, bool exclude_zero_stock = true);
// The same into a page whose memory is reused from page to page.
void fetch_stock_page(api::ApiClient& client, const std::string& store_id, int page, int limit, int retries,
                      bool exclude_zero_stock, StockPage& into);
// The same, the records only counted (check_stock_answer): `body` is left holding the accepted
// answer, for read_stock_answer to take its records from later, away from the requests.
void fetch_checked_stock_page(api::ApiClient& client, const std::string& store_id, int page, int limit, int retries,
                              bool exclude_zero_stock, StockPage& into, std::string& body);

}  // namespace tabrix::reports::stock_export
