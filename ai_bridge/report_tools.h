#pragma once
// The read-only query operations the bridge publishes as MCP tools. Every answer comes
// from the local database; nothing here reaches the cloud service.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai_bridge/bridge_config.h"
#include "common/json.h"
#include "reports/catalog/report_catalog.h"
#include "store/report_row.h"

namespace tabrix::api {
class ApiClient;
}
namespace tabrix::store {
class DatabaseManager;
}

namespace tabrix::bridge {

class StoreDiscovery;

// Where the query tools get report rows: the reports' data services (2 decimal places,
// no store list). A report not built in yet leaves its source empty and its tool unpublished.
struct ReportSources {
  using Ids = std::vector<std::string>;
  std::function<std::vector<store::ReportRow>(const std::string& start, const std::string& end, const Ids& store_ids)>
      category_sales;
  std::function<std::vector<store::ReportRow>(const std::string& start, const std::string& end, const Ids& store_ids,
                                              const std::string& item_code, const std::string& vendor_name)>
      item_sales;
  std::function<std::vector<store::ReportRow>(const std::string& start, const std::string& end, const Ids& store_ids,
                                              const std::string& item_code, const std::string& vendor_name)>
      item_profit;
  // Page maps of the purchasing reports (page 1, page size = limit) and the reconciliation map.
  std::function<Json(const std::string& start, const std::string& end, const Ids& store_ids, int limit)>
      vendor_purchase;
  std::function<Json(const std::string& start, const std::string& end, const Ids& store_ids,
                     const std::string& order_type, int limit)>
      item_flow;
  std::function<Json(const std::string& start, const std::string& end, const Ids& store_ids)> reconcile;
  // The statistics rows of page 1 (at most `limit` rows) of a grouping, with 2 decimal places;
  // std::invalid_argument for a grouping the report does not know.
  std::function<std::vector<store::ReportRow>(const std::string& start, const std::string& end, const Ids& store_ids,
                                              const std::string& group_by, int limit)>
      payment_stats;
};

class ReportTools {
 public:
  // Creates the database folder when missing and opens (creating or upgrading) the database.
  explicit ReportTools(BridgeConfig config);
  ~ReportTools();
  ReportTools(const ReportTools&) = delete;
  ReportTools& operator=(const ReportTools&) = delete;

  const BridgeConfig& config() const { return config_; }
  store::DatabaseManager& database() { return *database_; }
  // Holds an offline context (no login, head-store type): report services built on it
  // read the database and never reach the network.
  api::ApiClient& client() { return *client_; }

  Json health() const;
  std::string list_local_stores() const;
  std::string data_coverage(const std::string& start, const std::string& end,
                            const std::optional<std::string>& store_ids) const;
  std::string query_category_sales(const std::string& start, const std::string& end,
                                   const std::optional<std::string>& store_ids, std::optional<long long> limit) const;
  std::string query_item_sales(const std::string& start, const std::string& end,
                               const std::optional<std::string>& store_ids, const std::optional<std::string>& item_code,
                               const std::optional<std::string>& vendor_name, const std::string& order_by,
                               std::optional<long long> limit) const;
  // Item profit rows, lowest "毛利率" first.
  std::string query_profit(const std::string& start, const std::string& end,
                           const std::optional<std::string>& store_ids, const std::optional<std::string>& item_code,
                           const std::optional<std::string>& vendor_name, std::optional<long long> limit) const;
  std::string query_vendor_purchase(const std::string& start, const std::string& end,
                                    const std::optional<std::string>& store_ids, std::optional<long long> limit) const;
  std::string query_item_flow(const std::string& start, const std::string& end,
                              const std::optional<std::string>& store_ids, const std::string& order_type,
                              std::optional<long long> limit) const;
  // The counts, and samples of at most 80 (and at most max_rows) day and vendor rows.
  std::string reconcile_flow_vs_purchase(const std::string& start, const std::string& end,
                                         const std::optional<std::string>& store_ids) const;

  // Payment statistics in a grouping ("pay_name" when empty); an unknown grouping fails the call.
  std::string query_payment_stats(const std::string& start, const std::string& end,
                                  const std::optional<std::string>& store_ids, const std::string& group_by,
                                  std::optional<long long> limit) const;

  const ReportSources& sources() const { return sources_; }
  ReportSources& sources() { return sources_; }

  // Store ids of the argument ("a;b, c"), else the configured defaults, else those found locally.
  std::vector<std::string> _store_ids(const std::optional<std::string>& argument) const;
  std::vector<std::string> _discover_store_ids() const;
  int _limit(std::optional<long long> requested) const;

 private:
  BridgeConfig config_;
  std::unique_ptr<store::DatabaseManager> database_;
  std::unique_ptr<StoreDiscovery> discovery_;
  std::unique_ptr<api::ApiClient> client_;
  reports::ReportServices services_;
  ReportSources sources_;
};

}  // namespace tabrix::bridge
