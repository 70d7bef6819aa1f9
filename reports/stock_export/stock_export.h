#pragma once
// The stock export: the current stock of one or more stores, page by page and store by store,
// into one UTF-8 CSV file with a byte-order mark.
//
// Rows go to the file as their page arrives, so memory stays bounded however many stores are
// exported; the file is written whole or not at all (a temporary file renamed at the end).
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "reports/stock_export/stock_endpoint.h"

namespace tabrix::reports::stock_export {

// A store to export: its id and the name its progress texts and failures show.
struct StoreToExport {
  std::string id;
  std::string name;
  bool operator==(const StoreToExport&) const = default;
};

// Which stores an export covers. A head-store account with its store list: every listed store
// with an id when all are chosen; else, when ids were picked, the listed stores among them in
// the picked order (none when no pick is in the list). In every other case the account's own
// store, named "当前店铺" when its name is empty.
std::vector<StoreToExport> stores_to_export(const api::AuthContext& account, const std::vector<api::StoreRecord>& listed,
                                            bool select_all, const std::vector<std::string>& picked_ids);

// "门店商品库存_合并_YYYYMMDD_HHMMSS.csv" for the local time of `when`.
std::string merged_stock_file_name(std::chrono::system_clock::time_point when);

struct StockExportOptions {
  bool exclude_zero_stock = true;
  int page_size = 1000;
  std::function<void(const std::string&)> progress;  // "正在查询 {store} 第 {page}/{pages} 页…"
  std::function<bool()> stop_requested;              // checked before every page
};

struct StoreStockResult {
  long long records = 0;             // records fetched (the service's summary record included)
  std::optional<std::string> error;  // why the store stopped early
};

// Fetches one store page by page and hands every page's records to `take`: until the page
// count of the last answer is passed, a page brings no records, a page fails (the records
// before it stay handed over) or a stop is requested (error absent, `stopped` set).
StoreStockResult fetch_store_stock(api::ApiClient& client, const StoreToExport& store, const StockExportOptions& options,
                                   const std::function<void(const StockRecords&)>& take, bool* stopped = nullptr);

struct StockExportResult {
  int stores = 0;                   // stores asked for
  long long lines_written = 0;      // lines under the headings
  std::vector<std::string> errors;  // "{store name}: {error}", one per failed store
  bool stopped = false;             // a stop was requested: no file was written
};

// Exports the stores into `file`: the 25 headings, then every record of every store in order,
// except the service's "合计" summary records. A store that fails keeps the records fetched
// before the failure and adds one error; the others are still exported. Throws
// store::CsvWriteError (and leaves no file) when the file cannot be written.
StockExportResult export_stock_csv(api::ApiClient& client, const std::vector<StoreToExport>& stores,
                                   const std::filesystem::path& file, const StockExportOptions& options);

}  // namespace tabrix::reports::stock_export
