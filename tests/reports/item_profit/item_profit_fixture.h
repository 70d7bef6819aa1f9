#pragma once
// A temporary report database with the item profit tables and the vendor register, and the
// item profit service logged in to an in-process stand-in service.
#include <chrono>
#include <map>
#include <string>

#include "../shared/report_test_fixture.h"
#include "reports/item_profit/item_profit_schema.h"
#include "reports/item_profit/profit_data_service.h"
#include "reports/shared/record_fields.h"
#include "reports/shared/vendor_register.h"
#include "store/number_format.h"

namespace tabrix::reports::item_profit::testing {

inline std::vector<store::SchemaGroup> item_profit_groups() {
  return {{"item gross profit", create_item_profit_schema}, {"vendor register", create_vendor_schema}};
}

inline store::CalendarDate day(int year, unsigned month, unsigned day_of_month) {
  return store::CalendarDate{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day_of_month}};
}

// Both ends are included: "2024-05", 9, 10 gives 2024-05-09 and 2024-05-10. If first is greater
// than last, the list is empty.
inline std::vector<std::string> dates(const std::string& month, int first, int last) {
  std::vector<std::string> out;
  for (int d = first; d <= last; ++d) out.push_back(month + (d < 10 ? "-0" : "-") + std::to_string(d));
  return out;
}

class ItemProfitDatabaseTest : public reports::testing::ReportDatabaseTest<item_profit_groups> {};
class ItemProfitStandinTest
    : public reports::testing::ReportStandinTest<ProfitDataService, item_profit_groups> {};

// One item code's sums over raw service records, computed apart from the service.
struct ExpectedItem {
  // Decimals, so that adding many amounts brings in no binary rounding error.
  store::Decimal sales, qty, cost, profit, untax_cost, cost_tax, untax_sales, sales_tax;
  std::string name;  // the greatest name of the code
};

inline std::map<std::string, ExpectedItem> expected_items(standin::StandinServer& standin,
                                                          const std::vector<std::string>& store_ids,
                                                          const std::vector<std::string>& days,
                                                          const std::string& vendor = "") {
  std::map<std::string, ExpectedItem> items;
  for (const auto& id : store_ids) {
    for (const auto& date : days) {
      for (const auto& record : standin.item_profit_records(id, date)) {
        const std::string name = record_text(record, "itemName");
        // The service's own total line would count every amount twice.
        if (name.empty() || name == "合计") continue;
        // An empty vendor means no filter. Only the record's side is trimmed, so callers pass the
        // name without blanks.
        if (!vendor.empty() && trimmed(record_text(record, "vendorName")) != vendor) continue;
        // Keyed by code alone, so the same item from several stores or days adds up in one entry.
        auto& item = items[record_text(record, "itemcode")];
        // A missing key is passed on as null, just like a null in the record.
        const auto figure = [&](const char* key) { return store::_to_decimal(record.value(key, Json())); };
        item.sales += figure("salesAmt");
        item.qty += figure("salesQty");
        item.cost += figure("costAmt");
        item.profit += figure("profitAmt");
        item.untax_cost += figure("unTaxCostAmt");
        item.cost_tax += figure("costTaxAmt");
        item.untax_sales += figure("unTaxSalesAmt");
        item.sales_tax += figure("salesTaxAmt");
        item.name = std::max(item.name, name);
      }
    }
  }
  return items;
}

}  // namespace tabrix::reports::item_profit::testing
