#pragma once
// The payment flow operations on the shared database: markers, storing a store-day with its
// statistics, and the local page query.
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "reports/shared/paged_document_list.h"
#include "store/database_manager.h"
#include "store/marker_table.h"

namespace tabrix::reports::payments {

// The filters of the local query; absent or empty means none.
struct PaymentLineFilters {
  std::optional<std::string> sales_no{}, pos_id{}, pay_name{}, cashier_name{}, sales_type{};
};

// The id a line without one is stored under: its fields joined, then its place among the
// day's id-less lines with the same fields, so a second download finds the same row.
std::string stand_in_line_id(const Json& record, int occurrence);

class PaymentFlowTables {
 public:
  explicit PaymentFlowTables(store::DatabaseManager& database);

  // Marking an already marked store-day keeps its first store name and time.
  void mark_payment_flow_day_downloaded(const std::string& store_id, const std::string& store_name,
                                        const std::string& date_string);
  bool is_payment_flow_day_downloaded(const std::string& store_id, const std::string& date_string);
  void clear_payment_flow_downloaded_dates(const std::string& store_id, const std::string& start_date,
                                           const std::string& end_date,
                                           const std::vector<std::string>& store_ids = {});

  // Replaces the store-day's lines and its statistics in one transaction: every value is read
  // before the first write (a non-numeric amount fails the day with nothing written), the old
  // lines and statistics of the day are deleted, the new lines inserted and the statistics
  // derived from them. A day without lines leaves neither.
  void upsert_payment_flow_daily_records(const std::string& store_id, const std::string& store_name,
                                         const std::string& date_string, const std::vector<Json>& records);
  // The store-day's statistics from its stored lines, grouped by store, day, till, cashier,
  // document type and payment method (the document type's name as the largest of its names).
  void _aggregate_payment_statistics(const std::string& store_id, const std::string& store_name,
                                     const std::string& date_string);

  // One page of stored lines, newest first (then sales number and line id, both descending):
  // the stores of store_ids, else store_id. No limit (or 0): every matching line.
  DocumentPage get_payment_flow_records(const std::string& store_id, const std::string& start_date,
                                        const std::string& end_date, const std::vector<std::string>& store_ids = {},
                                        const PaymentLineFilters& filters = {}, int page = 1,
                                        std::optional<int> limit = 10);

  store::DatabaseManager& database() const { return db_; }
  const store::MarkerTable& markers() const { return markers_; }

 private:
  store::DatabaseManager& db_;
  store::MarkerTable markers_;
  PagedDocumentList lines_;
};

}  // namespace tabrix::reports::payments
