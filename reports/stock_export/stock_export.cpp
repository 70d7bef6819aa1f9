#include "reports/stock_export/stock_export.h"

#include <ctime>
#include <stdexcept>

#include "reports/shared/record_fields.h"
#include "reports/stock_export/background_page_writer.h"
#include "store/csv_writer.h"

namespace tabrix::reports::stock_export {

namespace {

constexpr std::size_t kItemCodeColumn = 2;
constexpr const char* kOwnStoreFallbackName = "当前店铺";

std::string text_field(const api::StoreRecord& record, const char* key) {
  return record_text(record, key);
}

// The page count an answer gives: its `pages`; an answer without one but with a total counts
// its pages from the total, so a missing count never cuts a store short.
long long page_count_of(const StockPage& page, int requested_size) {
  if (page.pages_given) return page.pages;
  if (page.total_given && page.total > 0) {
    const long long size = page.size > 0 ? page.size : requested_size;
    return page.total / size + (page.total % size != 0);  // rounded up without overflowing near the largest total
  }
  return 1;
}

bool is_summary_record(const StockFields& record) { return record[kItemCodeColumn] == "合计"; }

}  // namespace

std::vector<StoreToExport> stores_to_export(const api::AuthContext& account, const std::vector<api::StoreRecord>& listed,
                                            bool select_all, const std::vector<std::string>& picked_ids) {
  std::vector<StoreToExport> stores;
  if (account.is_head_store() && !listed.empty()) {
    if (select_all) {
      for (const auto& record : listed) {
        const std::string id = text_field(record, "id");
        if (!id.empty()) stores.push_back({id, text_field(record, "storeName")});
      }
      return stores;
    }
    if (!picked_ids.empty()) {
      for (const auto& id : picked_ids) {
        for (const auto& record : listed) {
          if (!id.empty() && text_field(record, "id") == id) {
            stores.push_back({id, text_field(record, "storeName")});
            break;
          }
        }
      }
      return stores;
    }
  }
  stores.push_back({account.store_id, account.store_name.empty() ? kOwnStoreFallbackName : account.store_name});
  return stores;
}

std::string merged_stock_file_name(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
  return std::string("门店商品库存_合并_") + stamp + ".csv";
}

namespace {

// Fetches the store's pages as fetch_store_stock does: `fetch` brings one page into the answer
// (throwing ApiError when it fails), and `take` is handed every page that brought records.
StoreStockResult fetch_store_pages(const StoreToExport& store, const StockExportOptions& options,
                                   const std::function<void(int page, StockPage& answer)>& fetch,
                                   const std::function<void(StockPage& answer)>& take, bool* stopped) {
  StoreStockResult result;
  long long page_count = 1;
  StockPage answer;  // one page's memory, reused for every page
  for (int page = 1; page <= page_count; ++page) {
    if (options.stop_requested && options.stop_requested()) {
      if (stopped) *stopped = true;
      return result;
    }
    if (options.progress) {
      options.progress("正在查询 " + store.name + " 第 " + std::to_string(page) + "/" + std::to_string(page_count) +
                       " 页…");
    }
    try {
      fetch(page, answer);
    } catch (const api::ApiError& error) {
      result.error = error.what();
      return result;
    }
    page_count = page_count_of(answer, options.page_size);
    if (answer.record_count == 0) break;
    result.records += static_cast<long long>(answer.record_count);
    take(answer);
  }
  return result;
}

// One checked answer of the export, waiting for its records to be read and written.
struct CheckedAnswer {
  std::string body;
  int page = 1;
  void clear() { body.clear(); }
};

}  // namespace

StoreStockResult fetch_store_stock(api::ApiClient& client, const StoreToExport& store, const StockExportOptions& options,
                                   const std::function<void(const StockRecords&)>& take, bool* stopped) {
  return fetch_store_pages(
      store, options,
      [&](int page, StockPage& answer) {
        fetch_stock_page(client, store.id, page, options.page_size, 2, options.exclude_zero_stock, answer);
      },
      [&](StockPage& answer) { take(answer.records); }, stopped);
}

StockExportResult export_stock_csv(api::ApiClient& client, const std::vector<StoreToExport>& stores,
                                   const std::filesystem::path& file, const StockExportOptions& options) {
  StockExportResult result;
  result.stores = static_cast<int>(stores.size());
  store::CsvFileWriter writer(file, stock_headings(), store::CsvEncoding::Utf8WithBom);
  long long lines_written = 0;  // counted on the writing thread; read once it has finished
  // Each answer is only checked before the next request goes out; its records are read and
  // written on a thread of their own meanwhile. A write error surfaces at a later hand-over.
  StockPage page_read;  // the writing thread's
  BackgroundPageWriter<CheckedAnswer> lines([&](CheckedAnswer& answer) {
    if (read_stock_answer(answer.body, answer.page, options.page_size, page_read).kind != api::BodyKind::Accepted) {
      throw std::logic_error("a checked stock answer failed to read");
    }
    for (std::size_t r = 0; r < page_read.records.size(); ++r) {
      const StockFields record = page_read.records[r];
      if (is_summary_record(record)) continue;
      writer.write_line(record);
      ++lines_written;
    }
  });
  CheckedAnswer checked;
  for (const auto& store : stores) {
    const StoreStockResult fetched = fetch_store_pages(
        store, options,
        [&](int page, StockPage& answer) {
          fetch_checked_stock_page(client, store.id, page, options.page_size, 2, options.exclude_zero_stock, answer,
                                   checked.body);
          checked.page = page;
        },
        [&](StockPage&) { lines.hand_over(checked); }, &result.stopped);
    if (result.stopped) return result;  // pages not written yet are dropped and the writer goes uncommitted: no file
    if (fetched.error) result.errors.push_back(store.name + ": " + *fetched.error);
  }
  lines.finish();
  result.lines_written = lines_written;
  writer.commit();
  return result;
}

}  // namespace tabrix::reports::stock_export
