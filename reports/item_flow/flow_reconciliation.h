#pragma once
// Day-by-day reconciliation of the item flow against the vendor purchase summary: every
// store-day, and every store-day-vendor, whose quantity or cost disagree beyond the tolerances
// (0.001 and 0.01), or that one of the two reports has not downloaded.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"

namespace tabrix::reports::vendor_purchase {
class VendorPurchaseTables;
}

namespace tabrix::reports::item_flow {

class ItemFlowTables;

struct ReconcileRequest {
  std::string start, end;  // YYYY-MM-DD
  std::string order_type;  // empty: "CInReturn"
  std::vector<std::string> store_ids;
  std::optional<std::string> vendor_name;
  std::map<std::string, std::string> store_name_map;  // store id -> name, for stores without rows
  std::string order_type_label;                       // "统计方式"; the order type when empty
};

struct ReconcileResult {
  long long checked = 0;          // store-days compared
  std::vector<Json> rows;         // day rows, keyed by reconcile_day_headings()
  long long checked_vendor = 0;   // store-day-vendors compared
  std::vector<Json> vendor_rows;  // vendor rows, keyed by reconcile_vendor_headings()

  // checked, mismatch_count, rows, checked_vendor, vendor_mismatch_count, vendor_rows.
  Json to_json() const;
};

const std::vector<std::string>& reconcile_day_headings();
const std::vector<std::string>& reconcile_vendor_headings();

// Stores: the requested ids in order, else every store either report has rows for (sorted),
// else own_store_id when not empty. A store-day without any marker is never reported.
ReconcileResult reconcile(ItemFlowTables& flow, vendor_purchase::VendorPurchaseTables& purchase,
                          const ReconcileRequest& request, const std::string& own_store_id);

// A value of a reconciliation row as the file writes it: texts as they are, numbers in their
// shortest decimal form ("12.0", "1e-05"), null as empty.
std::string reconcile_cell_text(const Json& value);

// The two-section file as UTF-8 text: "【按天对账（店铺×日期）】", then "无差异" or the headings
// and day rows, an empty line, "【按天对账（店铺×日期×供应商）】", then "无差异" or the vendor
// headings and rows.
std::string reconcile_csv_text(const std::vector<Json>& day_rows, const std::vector<Json>& vendor_rows);
// Written whole in GB 18030; throws store::CsvWriteError.
void write_reconcile_csv(const std::vector<Json>& day_rows, const std::vector<Json>& vendor_rows,
                         const std::filesystem::path& path);

}  // namespace tabrix::reports::item_flow
