#pragma once
// The item sales service logged in to an in-process stand-in service as the head store.
#include <map>

#include "item_db_fixture.h"
#include "reports/item_sales/item_record.h"
#include "reports/item_sales/item_sales_data_service.h"
#include "store/number_format.h"

namespace tabrix::reports::item_sales::testing {

class ItemStandinTest : public reports::testing::ReportStandinTest<ItemSalesDataService, item_groups> {
 protected:
  // What the stored rows of the stand-in's raw answers add up to, per item code and id:
  // the service's subtotal and keyless lines dropped, a later record of one item winning.
  struct Expected {
    store::Decimal sales_price, sales_qty, cost_price, gain;
  };
  std::map<std::pair<std::string, std::string>, Expected> expected_items(const std::vector<std::string>& store_ids,
                                                                         const std::vector<std::string>& dates) {
    std::map<std::pair<std::string, std::string>, Expected> sums;
    for (const auto& id : store_ids) {
      for (const auto& date : dates) {
        std::map<std::pair<std::string, std::string>, Json> day;
        for (const auto& record : standin_.item_summary_records(id, date)) {
          if (record.value("itemName", Json()).is_string() && record["itemName"] == "小计") continue;
          const auto key = std::make_pair(item_record_id(record), item_record_code(record));
          if (key.first.empty() && key.second.empty()) continue;
          day[key] = record;
        }
        for (const auto& [key, record] : day) {
          auto& sum = sums[key];
          sum.sales_price += store::_to_decimal(record.value("salesPrice", Json()));
          sum.sales_qty += store::_to_decimal(record.value("salesQty", Json()));
          sum.cost_price += store::_to_decimal(record.value("costPrice", Json()));
          sum.gain += store::_to_decimal(record.value("gain", Json()));
        }
      }
    }
    return sums;
  }

};

}  // namespace tabrix::reports::item_sales::testing
