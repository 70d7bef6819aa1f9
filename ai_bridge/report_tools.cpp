/*
 * Answers the bridge's report questions from the local SQLite file. The constructor opens the
 * database, builds the report services and wraps them in the callables of sources_; the query
 * methods go through those callables, while coverage and store discovery query the database
 * directly. A query method checks the dates, makes sure its source is set, resolves store ids and
 * row limit, and turns the result into JSON text. When neither the call nor the configuration
 * names stores, StoreDiscovery supplies them from the downloaded rows.
 */
#include "ai_bridge/report_tools.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>

#include "ai_bridge/json_text.h"
#include "store/database_manager.h"
#include "ai_bridge/report_rows.h"
#include "ai_bridge/tool_args.h"
#include "api/api_client.h"
#include "reports/catalog/report_catalog.h"

namespace tabrix::bridge {
namespace fs = std::filesystem;

namespace {

// Tables whose rows carry a store id, in the order stores are first looked for.
const std::vector<std::string> kDiscoveryTables = {"sales_category_daily", "item_sales_daily",
                                                   "store_profit",         "payment_flow",
                                                   "vendor_purchase_downloads", "item_flow_downloads"};
// Leaves out the purchase and item flow tables, so a store known only from those is used by
// default in queries and counted by health(), but is not listed by list_local_stores().
const std::vector<std::string> kListingTables = {"sales_category_daily", "item_sales_daily", "store_profit",
                                                 "payment_flow"};

// A table that records downloads by download_date and store_id, with the label shown for it in the
// coverage answer.
struct MarkerTable {
  const char* table;
  const char* label;
};
// The table names are joined into SQL text in data_coverage, since SQL cannot bind a table name;
// they must stay fixed literals. The answer keeps this order.
const MarkerTable kMarkerTables[] = {
    {"sales_daily_downloads", "销售分类"},      {"item_sales_daily_downloads", "商品销售"},
    {"store_profit_downloads", "销售毛利"},     {"payment_flow_downloads", "收银/支付流水"},
    {"vendor_purchase_downloads", "供应商进货"}, {"item_flow_downloads", "商品货流"},
};

// 3 gives "?,?,?". 0 gives an empty text, so the caller leaves out the whole IN clause when it has
// no ids.
std::string placeholders(size_t count) {
  std::string marks;
  for (size_t i = 0; i < count; ++i) marks += i ? ",?" : "?";
  return marks;
}

}  // namespace

// The stores of a set of tables, each once in order of first appearance. On a year of data a
// scan reads every daily row (seconds), and every tool call without store ids asks for it, so
// the answer is kept until another connection commits (the desktop downloading into the file).
class StoreDiscovery {
 public:
  // The id is unique within one answer; the name is the one met first for that id.
  struct Store {
    std::string id;
    std::string name;
  };

  explicit StoreDiscovery(store::DatabaseManager& database) : database_(database) {}

  // Returns a copy made under the lock, so a caller can walk it while another thread refreshes the
  // cache. The lock is also held during a scan, so simultaneous callers wait for one scan instead
  // of each starting their own.
  std::vector<Store> stores(const std::vector<std::string>& tables) {
    std::lock_guard guard(mutex_);
    // Read before the scan on purpose. If a commit lands during the scan, the stored version is
    // already old and the next call scans again; read afterwards, it could mark stale stores as
    // current.
    const std::optional<long long> version = data_version();
    // The key is the address of the list, not its contents. Callers must pass lists that live as
    // long as this object, as the two constants do; a temporary's address could be reused and
    // return the stores of another list.
    Cached& cached = cache_[&tables];
    // A new entry has no version and so is always scanned. An unknown version also forces a scan,
    // because nothing then shows that the cached stores still hold.
    if (!version || cached.version != version) {
      cached.stores = scan(tables);
      cached.version = version;
    }
    return cached.stores;
  }

 private:
  struct Cached {
    std::optional<long long> version;
    std::vector<Store> stores;
  };

  // Changes whenever another connection commits; unknown when the file cannot be read.
  std::optional<long long> data_version() {
    try {
      // SQLite does not change this number for commits made on the same connection, so writes
      // through database_ itself do not refresh the cache.
      return database_.query_value("PRAGMA data_version").as_integer();
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }

  // A table a report group has not created yet simply has no stores.
  std::vector<Store> scan(const std::vector<std::string>& tables) {
    std::vector<Store> found;
    for (const std::string& table : tables) {
      // Caught for each table separately, so a failing table is skipped while the stores already
      // found stay and the remaining tables are still read.
      try {
        // DISTINCT applies to the pair of id and name, so a renamed store can come back twice from
        // one table.
        for (const store::DbRow& row : database_.query("SELECT DISTINCT store_id, store_name FROM " + table +
                                                       " WHERE store_id IS NOT NULL AND store_id != ''")) {
          const std::string id = row["store_id"].as_text();
          // Keeps the first entry for an id, both within a table and across tables. With ("7",
          // "A") and then ("7", "B") only the name "A" is kept, so the order of the tables decides
          // which name wins.
          bool known = std::any_of(found.begin(), found.end(), [&](const Store& seen) { return seen.id == id; });
          if (!known) found.push_back({id, row["store_name"].as_text()});
        }
      } catch (const std::exception&) {
      }
    }
    return found;
  }

  store::DatabaseManager& database_;
  std::mutex mutex_;
  std::map<const std::vector<std::string>*, Cached> cache_;
};

// The order matters: the folder must exist before the database is opened, and the services take
// references to both the client and the database. The callables below capture this, so they are
// only good while the object stays at its address.
ReportTools::ReportTools(BridgeConfig config) : config_(std::move(config)) {
  fs::path folder = config_.sqlite_path.parent_path();
  // A bare file name has an empty parent path and needs no folder.
  if (!folder.empty()) fs::create_directories(folder);
  database_ = reports::open_report_database(config_.sqlite_path);
  discovery_ = std::make_unique<StoreDiscovery>(*database_);
  client_ = std::make_unique<api::ApiClient>();
  api::AuthContext offline;
  offline.token_type = "Bearer";
  offline.operator_name = "mcp-bridge";
  offline.username = "mcp-bridge";
  offline.store_type = "2";
  client_->install_context(offline);

  // The query tools read through the same report services as the screens, always with
  // explicit store ids, 2 decimal places and no store list: the database only, never the network.
  services_ = reports::create_report_services(*client_, *database_);
  // Being static, the constant can be used in the lambdas without a capture, although they run
  // long after the constructor has returned.
  static constexpr int kBridgeDecimalPlaces = 2;
  sources_.category_sales = [this](const std::string& start, const std::string& end, const ReportSources::Ids& ids) {
    return services_.category_sales->get_aggregated_data(start, end, ids, kBridgeDecimalPlaces);
  };
  // The query methods pass an absent filter as empty text; here it becomes nullopt again for the
  // services. The lambdas capture this helper by value because they outlive it.
  const auto non_empty = [](const std::string& text) -> std::optional<std::string> {
    if (text.empty()) return std::nullopt;
    return text;
  };
  sources_.item_sales = [this, non_empty](const std::string& start, const std::string& end,
                                          const ReportSources::Ids& ids, const std::string& item_code,
                                          const std::string& vendor_name) {
    return services_.item_sales->get_aggregated_data(start, end, ids, kBridgeDecimalPlaces, {}, non_empty(item_code),
                                                     non_empty(vendor_name));
  };
  sources_.item_profit = [this, non_empty](const std::string& start, const std::string& end,
                                           const ReportSources::Ids& ids, const std::string& item_code,
                                           const std::string& vendor_name) {
    return services_.item_profit->get_aggregated_data(start, end, ids, kBridgeDecimalPlaces, {}, non_empty(item_code),
                                                      non_empty(vendor_name));
  };
  // The limit goes to the service itself, while the sales and profit sources have no limit and
  // return rows that are cut later.
  sources_.vendor_purchase = [this](const std::string& start, const std::string& end, const ReportSources::Ids& ids,
                                    int limit) {
    return services_.vendor_purchase->get_aggregated_data(start, end, ids, 1, limit);
  };
  // An empty order type becomes "CInReturn", the type the reconciliation below also uses, so both
  // look at the same kind of flow by default.
  sources_.item_flow = [this](const std::string& start, const std::string& end, const ReportSources::Ids& ids,
                              const std::string& order_type, int limit) {
    return services_.item_flow->get_aggregated_data(start, end, order_type.empty() ? "CInReturn" : order_type, ids, 1,
                                                    limit);
  };
  // No vendor filter, no store names and no label: "统计方式" reads the order type.
  sources_.reconcile = [this](const std::string& start, const std::string& end, const ReportSources::Ids& ids) {
    return services_.item_flow->reconcile_with_vendor_purchase(start, end, "CInReturn", ids).to_json();
  };
  // Keeps only the records of the service's result; the other parts do not reach the answer.
  sources_.payment_stats = [this](const std::string& start, const std::string& end, const ReportSources::Ids& ids,
                                  const std::string& group_by, int limit) {
    return services_.payment_statistics
        ->get_statistics_data(start, end, ids, group_by, {}, kBridgeDecimalPlaces, 1, limit)
        .records;
  };
}

// Defined here because StoreDiscovery is a complete type only in this file, and destroying
// discovery_ needs the complete type.
ReportTools::~ReportTools() = default;

std::vector<std::string> ReportTools::_discover_store_ids() const {
  std::vector<std::string> ids;
  for (const StoreDiscovery::Store& store : discovery_->stores(kDiscoveryTables)) ids.push_back(store.id);
  return ids;
}

// Takes the first of three choices: the argument if it holds more than white space, the configured
// stores, then every store found in the data. The last can be empty, for example before anything
// has been downloaded.
std::vector<std::string> ReportTools::_store_ids(const std::optional<std::string>& argument) const {
  std::string text = argument.value_or("");
  if (text.find_first_not_of(" \t\r\n\f\v") != std::string::npos) return split_store_ids(text);
  if (!config_.default_store_ids.empty()) return config_.default_store_ids;
  return _discover_store_ids();
}

// A missing limit is passed on as 0, so a client that sends 0 gets the same result as one that
// sends none.
int ReportTools::_limit(std::optional<long long> requested) const { return clamp_limit(requested.value_or(0), config_.max_rows); }

Json ReportTools::health() const {
  // With an error_code, fs::exists reports a failure as false instead of throwing. Discovery
  // swallows its errors too, so an unreadable database shows as store_count 0 while "ok" remains
  // true.
  std::error_code error;
  return {{"ok", true},
          {"name", "velmora-report-ai"},
          {"sqlite", config_.sqlite_path.string()},
          {"sqlite_exists", fs::exists(config_.sqlite_path, error)},
          {"store_count", _discover_store_ids().size()}};
}

std::string ReportTools::list_local_stores() const {
  Json stores = Json::array();
  for (const StoreDiscovery::Store& store : discovery_->stores(kListingTables)) {
    stores.push_back({{"store_id", store.id}, {"store_name", store.name}});
  }
  return dump_tool_json({{"count", stores.size()}, {"stores", stores}});
}

std::string ReportTools::data_coverage(const std::string& start, const std::string& end,
                                       const std::optional<std::string>& store_ids) const {
  // The statements and the answer use these copies, after check_date_range has run on them, and
  // not the raw arguments.
  std::string from = start, to = end;
  check_date_range(from, to);
  std::vector<std::string> ids = _store_ids(store_ids);

  Json coverage = Json::array();
  auto count_days = [&](const MarkerTable& marker) {
    // Counts days on which at least one of the stores has a marker. If only one of three stores
    // was downloaded on a day, that day still counts as 1, so a full count does not prove that
    // each store is complete.
    std::string sql = std::string("SELECT COUNT(DISTINCT download_date) FROM ") + marker.table +
                      " WHERE download_date BETWEEN ? AND ?";
    // The values must follow the order of the question marks: both dates, then the ids. Two ids
    // make four values for "BETWEEN ? AND ? AND store_id IN (?,?)".
    std::vector<store::DbValue> params = {from, to};
    // Without ids the condition is left out and the count covers all stores.
    if (!ids.empty()) {
      sql += " AND store_id IN (" + placeholders(ids.size()) + ")";
      params.insert(params.end(), ids.begin(), ids.end());
    }
    return database_->query_value(sql, params).as_integer();
  };
  for (const MarkerTable& marker : kMarkerTables) {
    // A table that cannot be read gets an "error" entry in place of its day count, and the other
    // tables are still reported.
    try {
      coverage.push_back({{"table", marker.table}, {"label", marker.label}, {"downloaded_days", count_days(marker)}});
    } catch (const std::exception& error) {
      coverage.push_back({{"table", marker.table}, {"label", marker.label}, {"error", error.what()}});
    }
  }
  return dump_tool_json({{"start", from},
                         {"end", to},
                         {"store_ids", ids},
                         {"coverage", coverage},
                         {"hint", "downloaded_days=0 表示该菜单区间尚未下载，请先在报表工具下载后再问。"}});
}

std::string ReportTools::query_category_sales(const std::string& start, const std::string& end,
                                              const std::optional<std::string>& store_ids,
                                              std::optional<long long> limit) const {
  std::string from = start, to = end;
  check_date_range(from, to);
  // Checked before _store_ids, so an absent report fails at once without a possible scan for
  // stores.
  if (!sources_.category_sales) throw std::runtime_error("本版本未包含销售分类报表");
  return category_sales_result(sources_.category_sales(from, to, _store_ids(store_ids)), _limit(limit));
}

std::string ReportTools::query_item_sales(const std::string& start, const std::string& end,
                                          const std::optional<std::string>& store_ids,
                                          const std::optional<std::string>& item_code,
                                          const std::optional<std::string>& vendor_name, const std::string& order_by,
                                          std::optional<long long> limit) const {
  std::string from = start, to = end;
  check_date_range(from, to);
  if (!sources_.item_sales) throw std::runtime_error("本版本未包含商品销售报表");
  // The source returns all matching rows; item_sales_result sorts them before cutting, so the
  // limit keeps the top of the whole range. A missing filter travels as empty text.
  auto rows = sources_.item_sales(from, to, _store_ids(store_ids), item_code.value_or(""), vendor_name.value_or(""));
  return item_sales_result(std::move(rows), order_by, _limit(limit));
}

std::string ReportTools::query_profit(const std::string& start, const std::string& end,
                                      const std::optional<std::string>& store_ids,
                                      const std::optional<std::string>& item_code,
                                      const std::optional<std::string>& vendor_name,
                                      std::optional<long long> limit) const {
  std::string from = start, to = end;
  check_date_range(from, to);
  if (!sources_.item_profit) throw std::runtime_error("本版本未包含商品毛利报表");
  auto rows = sources_.item_profit(from, to, _store_ids(store_ids), item_code.value_or(""), vendor_name.value_or(""));
  // As with item sales, the cut comes after the sort, so the lowest margins are chosen from all
  // matching items.
  return profit_result(std::move(rows), _limit(limit));
}

std::string ReportTools::query_vendor_purchase(const std::string& start, const std::string& end,
                                               const std::optional<std::string>& store_ids,
                                               std::optional<long long> limit) const {
  std::string from = start, to = end;
  check_date_range(from, to);
  if (!sources_.vendor_purchase) throw std::runtime_error("本版本未包含供应商进货汇总");
  // The service's JSON is passed on as it is; no total row is dropped and nothing is sorted here.
  return dump_tool_json(sources_.vendor_purchase(from, to, _store_ids(store_ids), _limit(limit)));
}

std::string ReportTools::query_item_flow(const std::string& start, const std::string& end,
                                         const std::optional<std::string>& store_ids, const std::string& order_type,
                                         std::optional<long long> limit) const {
  std::string from = start, to = end;
  check_date_range(from, to);
  if (!sources_.item_flow) throw std::runtime_error("本版本未包含商品货流统计");
  // order_type may be empty; the source callable then puts in its default.
  return dump_tool_json(sources_.item_flow(from, to, _store_ids(store_ids), order_type, _limit(limit)));
}

std::string ReportTools::reconcile_flow_vs_purchase(const std::string& start, const std::string& end,
                                                    const std::optional<std::string>& store_ids) const {
  std::string from = start, to = end;
  check_date_range(from, to);
  if (!sources_.reconcile) throw std::runtime_error("本版本未包含货流对账");
  const Json result = sources_.reconcile(from, to, _store_ids(store_ids));
  // Copies the first rows of one list, up to what _limit gives for a request of 80, so a smaller
  // configured maximum can shorten the sample. at() throws if the list is missing from the result.
  const auto sample = [&](const char* key) {
    Json rows = Json::array();
    const Json& all = result.at(key);
    for (std::size_t i = 0; i < all.size() && i < static_cast<std::size_t>(_limit(80)); ++i) rows.push_back(all[i]);
    return rows;
  };
  Json answer = Json::object();
  // Everything except the two full lists is copied, which keeps the answer short. The totals below
  // are taken from the full lists, so the client can tell how much the samples leave out.
  for (const auto& [key, value] : result.items()) {
    if (key != "rows" && key != "vendor_rows") answer[key] = value;
  }
  answer["rows_sample"] = sample("rows");
  answer["vendor_rows_sample"] = sample("vendor_rows");
  answer["rows_total"] = result.at("rows").size();
  answer["vendor_rows_total"] = result.at("vendor_rows").size();
  return dump_tool_json(answer);
}

std::string ReportTools::query_payment_stats(const std::string& start, const std::string& end,
                                             const std::optional<std::string>& store_ids,
                                             const std::string& group_by, std::optional<long long> limit) const {
  std::string from = start, to = end;
  check_date_range(from, to);
  if (!sources_.payment_stats) throw std::runtime_error("本版本未包含收银统计报表");
  // Worked out once because it is used twice, by the service for its records and by
  // payment_stats_result for the final cut.
  const int rows_limit = _limit(limit);
  auto rows = sources_.payment_stats(from, to, _store_ids(store_ids), group_by.empty() ? "pay_name" : group_by,
                                     rows_limit);
  // Echoes group_by as the client gave it: an empty argument is grouped by "pay_name" above but
  // still appears as "" in the answer.
  return payment_stats_result(std::move(rows), group_by, rows_limit);
}

}  // namespace tabrix::bridge
