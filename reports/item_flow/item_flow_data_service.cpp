/*
 * Puts the item flow's download, storage, reading and export behind one object. Downloads go
 * through one cached downloader per order type, created on first use in a mutex-guarded map; each
 * fetches a store-day and upserts it into the one set of tables they all share. Reading figures
 * bypasses the downloaders: the caller's arguments become a filter over those tables, and
 * reconciliation also reads the vendor purchase tables of the same database.
 */
#include "reports/item_flow/item_flow_data_service.h"

#include "reports/item_flow/item_flow_endpoint.h"
#include "reports/item_flow/item_flow_rows.h"
#include "reports/shared/cached_report_service.h"
#include "reports/vendor_purchase/vendor_purchase_data_service.h"
#include "store/csv_writer.h"

namespace tabrix::reports::item_flow {

namespace {
// A missing filter and an empty text both come out as nullopt, so the table queries see a single
// form of "no filter".
std::optional<std::string> filter_value(const std::optional<std::string>& filter) {
  if (!filter || filter->empty()) return std::nullopt;
  return filter;
}
}  // namespace

// The shared download half for one order type: its markers, its fetch, its store step.
class ItemFlowDataService::OrderTypeDownload : public CachedReportService {
 public:
  // The tables are captured by reference and must outlive this object. The order type is captured
  // by value, because the parameter is gone by the time the callbacks run.
  OrderTypeDownload(api::ApiClient& client, ItemFlowTables& tables, std::string order_type)
      : CachedReportService(client), markers_(tables.markers(order_type)) {
    store::DayDownload download;
    download.markers = store::MarkerOperations::of(markers_);
    // Capturing this ties the callback to the object's address, which stays fixed because the
    // service holds each downloader through a unique_ptr.
    download.fetch_day = [this, order_type](const store::DayRange& range, const std::string& store_id) {
      return fetch_item_flow_day(api_client(), store_id, range.start_ms, range.end_ms, order_type);
    };
    download.store_switch = store::StoreSwitch::OnlyWithSysCode;
    download.store_day = [&tables, order_type](const std::string& store_id, const std::string& store_name,
                                               const std::string& date, const std::vector<Json>& records) {
      tables.upsert_item_flow_records(store_id, store_name, date, order_type, records);
    };
    download.finished_text = "商品货流统计下载完成";
    // Handed over here and not through the base constructor: the base is built before markers_,
    // which the download's marker operations are made from.
    set_day_download(std::move(download));
  }

 private:
  store::MarkerTable markers_;
};

// The client is kept by reference and must outlive the service.
ItemFlowDataService::ItemFlowDataService(api::ApiClient& api_client, store::DatabaseManager& database)
    : client_(api_client), tables_(database), purchase_tables_(database) {}

// Defaulted here because destroying the map's unique_ptrs needs the complete OrderTypeDownload,
// which the header only declares.
ItemFlowDataService::~ItemFlowDataService() = default;

// The returned reference stays usable after the lock is released: entries are never erased, and
// each downloader lives on the heap. The lock covers only lookup and creation, so a long download
// of one type does not hold up a lookup of another.
ItemFlowDataService::OrderTypeDownload& ItemFlowDataService::download_of(const std::string& order_type_in) {
  // Resolved before the lookup, so that "" and "CInReturn" reach the same entry and do not get two
  // downloaders over the same markers.
  const std::string order_type = order_type_or_default(order_type_in);
  std::lock_guard lock(downloads_mutex_);
  auto& download = downloads_[order_type];
  if (!download) {
    download = std::make_unique<OrderTypeDownload>(client_, tables_, order_type);
    // Downloaders created after set_today() pick the date source up here; those that already exist
    // get it from set_today() itself.
    if (today_) download->set_today(today_);
  }
  return *download;
}

void ItemFlowDataService::set_today(std::function<store::CalendarDate()> today) {
  std::lock_guard lock(downloads_mutex_);
  today_ = std::move(today);
  for (auto& [type, download] : downloads_) download->set_today(today_);
}

void ItemFlowDataService::ensure_daily_data(const std::string& start, const std::string& end,
                                            const std::string& order_type,
                                            const store::ProgressCallback& progress_callback,
                                            const std::vector<api::StoreRecord>& store_list, std::stop_token stop) {
  download_of(order_type).ensure_daily_data(start, end, progress_callback, store_list, std::move(stop));
}

void ItemFlowDataService::force_redownload_data(const std::string& start, const std::string& end,
                                                const std::string& order_type,
                                                const store::ProgressCallback& progress_callback,
                                                const std::vector<api::StoreRecord>& store_list,
                                                std::stop_token stop) {
  download_of(order_type).force_redownload_data(start, end, progress_callback, store_list, std::move(stop));
}

// Asking about an order type that has not been used yet also creates its downloader, so this
// cannot be const.
bool ItemFlowDataService::is_range_downloaded(const std::string& start, const std::string& end,
                                              const std::string& order_type,
                                              const std::vector<std::string>& store_ids) {
  return download_of(order_type).is_range_downloaded(start, end, store_ids);
}

Json ItemFlowDataService::get_aggregated_data(const std::string& start, const std::string& end,
                                              const std::string& order_type, const std::vector<std::string>& store_ids,
                                              int page, int limit, const std::optional<std::string>& vendor_name_filter,
                                              const std::optional<std::string>& item_search) {
  const FlowFilter filter{start,    end, order_type_or_default(order_type), store_ids, filter_value(vendor_name_filter),
                          filter_value(item_search)};
  std::vector<Json> rows;
  Json summary;
  // Rows and summary are read in one transaction so that both describe the same state of the
  // tables, even if a download is storing days meanwhile.
  tables_.database().read_transaction([&] {
    rows = tables_.get_item_flow_records(filter);
    summary = tables_.get_item_flow_summary(filter);
  });
  // The whole range is loaded and the page is cut in memory. Moving rows out leaves the vector's
  // size alone: with 45 rows and a span of first 40 and count 5, rows 40 to 44 move and "total" is
  // still 45. The summary covers the full range, not the page.
  const auto span = vendor_purchase::page_span(rows.size(), page, limit);
  Json records = Json::array();
  for (std::size_t i = span.first; i < span.first + span.count; ++i) records.push_back(std::move(rows[i]));
  return Json{{"total", rows.size()}, {"size", limit},     {"pages", span.pages},
              {"current", page},      {"records", std::move(records)}, {"summary", std::move(summary)}};
}

std::vector<std::string> ItemFlowDataService::get_vendor_filter_options(const std::string& start,
                                                                        const std::string& end,
                                                                        const std::string& order_type,
                                                                        const std::vector<std::string>& store_ids) {
  // Vendor and search stay unset, so the choices offered are not narrowed by filters already
  // picked.
  return tables_.get_item_flow_vendor_names({start, end, order_type_or_default(order_type), store_ids, {}, {}});
}

void ItemFlowDataService::export_to_csv(const std::vector<store::ReportRow>& rows,
                                        const std::filesystem::path& path) const {
  store::write_csv_file(path, item_flow_headings(), rows, store::CsvEncoding::Gb18030);
}

ReconcileResult ItemFlowDataService::reconcile_with_vendor_purchase(
    const std::string& start, const std::string& end, const std::string& order_type,
    const std::vector<std::string>& store_ids, const std::optional<std::string>& vendor_name_filter,
    const std::map<std::string, std::string>& store_name_map, const std::string& order_type_label) {
  // Looked up only when no stores were requested, since auth() throws without a login. An empty id
  // then leaves reconcile() without a fallback store.
  std::string own_store_id;
  if (store_ids.empty()) {
    try {
      own_store_id = client_.auth().store_id;
    } catch (const api::ApiError&) {
      // Not logged in: only the stores found in the database.
    }
  }
  ReconcileRequest request{start,     end,           order_type_or_default(order_type), store_ids,
                           filter_value(vendor_name_filter), store_name_map, order_type_label};
  return reconcile(tables_, purchase_tables_, request, own_store_id);
}

void ItemFlowDataService::export_reconcile_csv(const std::vector<Json>& day_rows, const std::vector<Json>& vendor_rows,
                                               const std::filesystem::path& path) const {
  write_reconcile_csv(day_rows, vendor_rows, path);
}

}  // namespace tabrix::reports::item_flow
