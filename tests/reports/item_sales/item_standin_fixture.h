#pragma once
// The item sales service logged in to an in-process stand-in service as the head store.
#include <chrono>
#include <map>
#include <memory>

#include "api/api_client.h"
#include "item_db_fixture.h"
#include "reports/item_sales/item_record.h"
#include "reports/item_sales/item_sales_data_service.h"
#include "standin/merchant.h"
#include "standin/standin_server.h"
#include "store/number_format.h"

namespace tabrix::reports::item_sales::testing {

class ItemStandinTest : public ItemDatabaseTest {
 protected:
  void SetUp() override {
    ItemDatabaseTest::SetUp();
    ASSERT_GT(standin_.start(0), 0);
    api::ServiceSettings settings;
    settings.login_url = standin_.login_url();
    settings.client_credential = standin::kDefaultClientCredential;
    client_ = std::make_unique<api::ApiClient>(settings);
    client_->set_pause_function([](std::chrono::milliseconds) {});
    client_->login(standin::kHeadUser, standin::kHeadPassword);
    service_ = std::make_unique<ItemSalesDataService>(*client_, *db_);
    service_->set_today([] { return store::CalendarDate{std::chrono::year{2024}, std::chrono::month{6}, std::chrono::day{30}}; });
    stores_ = client_->fetch_store_list();
  }
  void TearDown() override {
    service_.reset();
    client_.reset();
    standin_.stop();
    ItemDatabaseTest::TearDown();
  }

  std::string store_id(std::size_t index) const { return stores_.at(index)["id"].get<std::string>(); }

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

  standin::StandinServer standin_;
  std::unique_ptr<api::ApiClient> client_;
  std::unique_ptr<ItemSalesDataService> service_;
  std::vector<api::StoreRecord> stores_;
};

}  // namespace tabrix::reports::item_sales::testing
