#pragma once
// The item flow report: downloads the per-item stock flow of one order type day by day and
// store by store (each order type has its own markers), aggregates any range into a page map,
// exports the rows the screen prepared, and reconciles the flow with the vendor purchases.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "reports/item_flow/flow_reconciliation.h"
#include "reports/item_flow/item_flow_tables.h"
#include "reports/vendor_purchase/vendor_purchase_tables.h"
#include "store/download_cycle.h"
#include "store/report_row.h"

namespace tabrix::reports::item_flow {

class ItemFlowDataService {
 public:
  ItemFlowDataService(api::ApiClient& api_client, store::DatabaseManager& database);
  ~ItemFlowDataService();
  ItemFlowDataService(const ItemFlowDataService&) = delete;
  ItemFlowDataService& operator=(const ItemFlowDataService&) = delete;

  // The shared download cycle with the order type's markers; an empty order type is
  // "CInReturn". Throw the first store-day's error, or store::DownloadCancelled.
  void ensure_daily_data(const std::string& start, const std::string& end, const std::string& order_type = "CInReturn",
                         const store::ProgressCallback& progress_callback = {},
                         const std::vector<api::StoreRecord>& store_list = {}, std::stop_token stop = {});
  // Clears only this order type's markers of the range, then downloads.
  void force_redownload_data(const std::string& start, const std::string& end,
                             const std::string& order_type = "CInReturn",
                             const store::ProgressCallback& progress_callback = {},
                             const std::vector<api::StoreRecord>& store_list = {}, std::stop_token stop = {});
  // Every day of the range is marked for the order type and every listed store (the context's
  // own store when the list is empty).
  bool is_range_downloaded(const std::string& start, const std::string& end, const std::string& order_type,
                           const std::vector<std::string>& store_ids);

  // The page map of the range and order type (see VendorPurchaseDataService). No store ids:
  // every store. Empty filters count as none.
  Json get_aggregated_data(const std::string& start, const std::string& end, const std::string& order_type = "CInReturn",
                           const std::vector<std::string>& store_ids = {}, int page = 1, int limit = 20,
                           const std::optional<std::string>& vendor_name_filter = {},
                           const std::optional<std::string>& item_search = {});
  std::vector<std::string> get_vendor_filter_options(const std::string& start, const std::string& end,
                                                     const std::string& order_type,
                                                     const std::vector<std::string>& store_ids = {});

  // GB 18030, the eighteen headings first; throws store::CsvWriteError.
  void export_to_csv(const std::vector<store::ReportRow>& rows, const std::filesystem::path& path) const;

  // Without store ids: every store either report holds rows for, else the context's own store.
  ReconcileResult reconcile_with_vendor_purchase(const std::string& start, const std::string& end,
                                                 const std::string& order_type,
                                                 const std::vector<std::string>& store_ids = {},
                                                 const std::optional<std::string>& vendor_name_filter = {},
                                                 const std::map<std::string, std::string>& store_name_map = {},
                                                 const std::string& order_type_label = "");
  // The two-section file, GB 18030; throws store::CsvWriteError.
  void export_reconcile_csv(const std::vector<Json>& day_rows, const std::vector<Json>& vendor_rows,
                            const std::filesystem::path& path) const;

  // Test seam: the date a download cycle takes as today.
  void set_today(std::function<store::CalendarDate()> today);

  ItemFlowTables& tables() { return tables_; }
  api::ApiClient& api_client() const { return client_; }

 private:
  class OrderTypeDownload;
  OrderTypeDownload& download_of(const std::string& order_type);

  api::ApiClient& client_;
  ItemFlowTables tables_;
  vendor_purchase::VendorPurchaseTables purchase_tables_;
  std::mutex downloads_mutex_;
  std::map<std::string, std::unique_ptr<OrderTypeDownload>> downloads_;
  std::function<store::CalendarDate()> today_;
};

}  // namespace tabrix::reports::item_flow
