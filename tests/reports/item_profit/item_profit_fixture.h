#pragma once
// A temporary report database with the item profit tables and the vendor register, and the
// item profit service logged in to an in-process stand-in service.
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "api/api_client.h"
#include "reports/item_profit/item_profit_schema.h"
#include "reports/item_profit/profit_data_service.h"
#include "reports/shared/record_fields.h"
#include "reports/shared/vendor_register.h"
#include "standin/merchant.h"
#include "standin/standin_server.h"
#include "store/database_manager.h"
#include "store/number_format.h"

namespace tabrix::reports::item_profit::testing {

inline std::filesystem::path fresh_temp_dir(const std::string& prefix) {
  std::random_device random;
  auto dir = std::filesystem::temp_directory_path() / (prefix + std::to_string(random()));
  std::filesystem::create_directories(dir);
  return dir;
}

inline std::vector<store::SchemaGroup> item_profit_groups() {
  return {{"item gross profit", create_item_profit_schema}, {"vendor register", create_vendor_schema}};
}

inline store::CalendarDate day(int year, unsigned month, unsigned day_of_month) {
  return store::CalendarDate{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day_of_month}};
}

inline std::vector<std::string> dates(const std::string& month, int first, int last) {
  std::vector<std::string> out;
  for (int d = first; d <= last; ++d) out.push_back(month + (d < 10 ? "-0" : "-") + std::to_string(d));
  return out;
}

class ItemProfitDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fresh_temp_dir("tabrix-item-profit-");
    db_ = std::make_unique<store::DatabaseManager>(path(), item_profit_groups());
  }
  void TearDown() override {
    db_.reset();
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path path() const { return dir_ / "sales_data.sqlite"; }

  std::filesystem::path dir_;
  std::unique_ptr<store::DatabaseManager> db_;
};

class ItemProfitStandinTest : public ItemProfitDatabaseTest {
 protected:
  void SetUp() override {
    ItemProfitDatabaseTest::SetUp();
    ASSERT_GT(standin_.start(0), 0);
    login(standin::kHeadUser, standin::kHeadPassword);
    stores_ = client_->fetch_store_list();
  }
  void TearDown() override {
    service_.reset();
    client_.reset();
    standin_.stop();
    ItemProfitDatabaseTest::TearDown();
  }

  void login(const char* user, const char* password) {
    service_.reset();
    api::ServiceSettings settings;
    settings.login_url = standin_.login_url();
    settings.client_credential = standin::kDefaultClientCredential;
    client_ = std::make_unique<api::ApiClient>(settings);
    client_->set_pause_function([](std::chrono::milliseconds) {});
    client_->login(user, password);
    service_ = std::make_unique<ProfitDataService>(*client_, *db_);
    service_->set_today([] { return day(2024, 6, 30); });
  }

  std::string store_id(std::size_t index) const { return stores_.at(index)["id"].get<std::string>(); }

  standin::StandinServer standin_;
  std::unique_ptr<api::ApiClient> client_;
  std::unique_ptr<ProfitDataService> service_;
  std::vector<api::StoreRecord> stores_;
};

// One item code's sums over raw service records, computed apart from the service.
struct ExpectedItem {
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
        if (name.empty() || name == "合计") continue;
        if (!vendor.empty() && trimmed(record_text(record, "vendorName")) != vendor) continue;
        auto& item = items[record_text(record, "itemcode")];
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
