#pragma once
// The sales document operations on the shared database: markers, storing a store-day, and the
// local page query with its totals.
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "reports/shared/paged_document_list.h"
#include "store/database_manager.h"
#include "store/marker_table.h"

namespace tabrix::reports::orders {

// The filters of the local query; absent or empty means none. sales_no and cust_no match the
// whole value, pay_name anywhere in the payment text (taken literally).
struct SalesListFilters {
  std::optional<std::string> sales_no{}, cust_no{}, pay_name{};
};

// The id a document is stored under: its own id without surrounding blanks, else store id,
// sales number and time joined by "|".
std::string sales_list_document_id(const std::string& store_id, const Json& record);

class SalesListTables {
 public:
  explicit SalesListTables(store::DatabaseManager& database);

  void mark_sales_list_day_downloaded(const std::string& store_id, const std::string& store_name,
                                      const std::string& date_string);
  bool is_sales_list_day_downloaded(const std::string& store_id, const std::string& date_string);
  void clear_sales_list_downloaded_dates(const std::string& store_id, const std::string& start_date,
                                         const std::string& end_date, const std::vector<std::string>& store_ids = {});

  // Replaces the store-day's documents in one transaction: every value is read before the first
  // write (a non-numeric amount fails the day with nothing written), then the day's old rows
  // are deleted and the new ones written; a row whose id is stored elsewhere is overwritten.
  void upsert_sales_list_daily_records(const std::string& store_id, const std::string& store_name,
                                       const std::string& date_string, const std::vector<Json>& records);

  // One page of stored documents, newest first (then sales number and id, descending): the stores
  // of store_ids, else store_id. No limit (or 0): every matching document on one page.
  DocumentPage get_sales_list_records(const std::string& store_id, const std::string& start_date,
                                      const std::string& end_date, const std::vector<std::string>& store_ids = {},
                                      const SalesListFilters& filters = {}, int page = 1,
                                      std::optional<int> limit = 20);

  store::DatabaseManager& database() const { return db_; }
  const store::MarkerTable& markers() const { return markers_; }

 private:
  store::DatabaseManager& db_;
  store::MarkerTable markers_;
  PagedDocumentList documents_;
};

}  // namespace tabrix::reports::orders
