#pragma once
// A temporary report database with the store profit tables, and the store profit service
// logged in to an in-process stand-in service.
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "api/api_client.h"
#include "reports/store_profit/store_profit_data_service.h"
#include "reports/store_profit/store_profit_schema.h"
#include "standin/merchant.h"
#include "standin/standin_server.h"
#include "store/database_manager.h"

namespace tabrix::reports::store_profit::testing {

inline std::filesystem::path fresh_temp_dir(const std::string& prefix) {
  std::random_device random;
  auto dir = std::filesystem::temp_directory_path() / (prefix + std::to_string(random()));
  std::filesystem::create_directories(dir);
  return dir;
}

inline std::vector<store::SchemaGroup> store_profit_groups() {
  return {{"store gross profit", create_store_profit_schema}};
}

inline store::CalendarDate day(int year, unsigned month, unsigned day_of_month) {
  return store::CalendarDate{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day_of_month}};
}

class StoreProfitDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fresh_temp_dir("tabrix-store-profit-");
    db_ = std::make_unique<store::DatabaseManager>(path(), store_profit_groups());
  }
  void TearDown() override {
    db_.reset();
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path path() const { return dir_ / "sales_data.sqlite"; }

  std::filesystem::path dir_;
  std::unique_ptr<store::DatabaseManager> db_;
};

class StoreProfitStandinTest : public StoreProfitDatabaseTest {
 protected:
  void SetUp() override {
    StoreProfitDatabaseTest::SetUp();
    ASSERT_GT(standin_.start(0), 0);
    login(standin::kHeadUser, standin::kHeadPassword);
    stores_ = client_->fetch_store_list();
  }
  void TearDown() override {
    service_.reset();
    client_.reset();
    standin_.stop();
    StoreProfitDatabaseTest::TearDown();
  }

  void login(const char* user, const char* password) {
    service_.reset();
    api::ServiceSettings settings;
    settings.login_url = standin_.login_url();
    settings.client_credential = standin::kDefaultClientCredential;
    client_ = std::make_unique<api::ApiClient>(settings);
    client_->set_pause_function([](std::chrono::milliseconds) {});
    client_->login(user, password);
    service_ = std::make_unique<StoreProfitDataService>(*client_, *db_);
    service_->set_today([] { return day(2024, 6, 30); });
  }

  std::string store_id(std::size_t index) const { return stores_.at(index)["id"].get<std::string>(); }

  standin::StandinServer standin_;
  std::unique_ptr<api::ApiClient> client_;
  std::unique_ptr<StoreProfitDataService> service_;
  std::vector<api::StoreRecord> stores_;
};

}  // namespace tabrix::reports::store_profit::testing
