#pragma once
// The vendor purchase tables: one row per store, day and vendor, and the download markers.
#include <array>

namespace tabrix::store {
class DatabaseManager;
}

namespace tabrix::reports::vendor_purchase {

inline constexpr const char* kMarkerTable = "vendor_purchase_downloads";
inline constexpr const char* kDailyTable = "vendor_purchase_daily";

// The sixteen figure columns, in table order (the three current_* columns are never written).
inline constexpr std::array<const char*, 16> kFigureColumns = {
    "in_count",         "qty",           "cost_amt",         "sales_amt",      "in_cost_diff_sales_amt",
    "return_qty",       "return_amt",    "return_sales_amt", "sum_amt",        "sum_qty",
    "un_tax_cost_amt",  "cost_tax_amt",  "un_tax_return_amt", "return_tax_amt", "un_tax_sum_amt",
    "sum_tax_amt"};
// The service's field of each figure column, in the same order.
inline constexpr std::array<const char*, 16> kFigureFields = {
    "inCount",      "qty",        "costAmt",        "salesAmt",     "inCostDiffSalesAmt", "returnQty",
    "returnAmt",    "returnSalesAmt", "sumAmt",     "sumQty",       "unTaxCostAmt",       "costTaxAmt",
    "unTaxReturnAmt", "returnTaxAmt", "unTaxSumAmt", "sumTaxAmt"};

// CREATE IF NOT EXISTS of both tables and their indexes; no upgrades.
void create_vendor_purchase_schema(store::DatabaseManager& db);

}  // namespace tabrix::reports::vendor_purchase
