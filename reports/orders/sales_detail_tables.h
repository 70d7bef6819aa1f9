#pragma once
// The sales order line operations on the shared database: markers, storing a store-day with its
// vendor names, the local query and the category names.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "reports/shared/vendor_register.h"
#include "store/database_manager.h"
#include "store/marker_table.h"

namespace tabrix::reports::orders {

// The filters of the local query, each a whole value; absent or empty means none. A category
// is chosen by its name: one name may be stored under several codes.
struct SalesDetailFilters {
  std::optional<std::string> sales_no{}, item_code{}, vendor_name{}, cate_code{}, cate_name{};
};

// The id a line is stored under: its own id without surrounding blanks, else store id, sales id,
// item code, sales time and sales number joined by "|".
std::string sales_detail_line_id(const std::string& store_id, const Json& record);

class SalesDetailTables {
 public:
  explicit SalesDetailTables(store::DatabaseManager& database);

  void mark_sales_detail_day_downloaded(const std::string& store_id, const std::string& store_name,
                                        const std::string& date_string);
  bool is_sales_detail_day_downloaded(const std::string& store_id, const std::string& date_string);
  void clear_sales_detail_downloaded_dates(const std::string& store_id, const std::string& start_date,
                                           const std::string& end_date, const std::vector<std::string>& store_ids = {});

  // Replaces the store-day's lines in one transaction (the summary line skipped): every value is
  // read before the first write (a non-numeric number fails the day with nothing written), then
  // the day's old lines are deleted, the new ones written (a line whose id is stored elsewhere is
  // overwritten) and their vendor names registered.
  void upsert_sales_detail_daily_records(const std::string& store_id, const std::string& store_name,
                                         const std::string& date_string, const std::vector<Json>& records);

  // Every matching line, ordered by sales number and time (both descending), then item code:
  // the stores of store_ids, else store_id.
  std::vector<store::DbRow> get_sales_detail_records(const std::string& store_id, const std::string& start_date,
                                                     const std::string& end_date,
                                                     const std::vector<std::string>& store_ids = {},
                                                     const SalesDetailFilters& filters = {});
  // The same lines one at a time, for a result too big to hold twice (a month of many stores):
  // on_line sees a row valid only during the call.
  void for_each_sales_detail_record(const std::string& store_id, const std::string& start_date,
                                    const std::string& end_date, const std::vector<std::string>& store_ids,
                                    const SalesDetailFilters& filters,
                                    const std::function<void(const store::DbRow&)>& on_line);

  // The distinct non-empty category names of every stored line, ascending.
  std::vector<std::string> get_all_categories();
  std::vector<std::string> get_all_vendors() { return vendors_.get_all_vendors(); }

  store::DatabaseManager& database() const { return db_; }
  const store::MarkerTable& markers() const { return markers_; }

 private:
  store::DatabaseManager& db_;
  store::MarkerTable markers_;
  VendorRegister vendors_;
};

}  // namespace tabrix::reports::orders
