#pragma once
// What the report tests share: a temporary report database with the report's schema groups,
// and a client and the report's service logged in to an in-process stand-in service as the
// head store, with "today" on 2024-06-30 and retry pauses skipped.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/api_client.h"
#include "standin/merchant.h"
#include "standin/standin_server.h"
#include "store/database_manager.h"
#include "store/local_time.h"
#include "store/temp_dir.h"

namespace tabrix::reports::testing {

inline store::CalendarDate june_30() {
  return store::CalendarDate{std::chrono::year{2024}, std::chrono::month{6}, std::chrono::day{30}};
}

// A client of the stand-in logged in as user.
inline std::unique_ptr<api::ApiClient> standin_client(const standin::StandinServer& standin,
                                                      const char* user = standin::kHeadUser,
                                                      const char* password = standin::kHeadPassword) {
  api::ServiceSettings settings;
  settings.login_url = standin.login_url();
  settings.client_credential = standin::kDefaultClientCredential;
  auto client = std::make_unique<api::ApiClient>(settings);
  client->set_pause_function([](std::chrono::milliseconds) {});
  client->login(user, password);
  return client;
}

using SchemaGroups = std::vector<store::SchemaGroup> (*)();

template <SchemaGroups Groups>
class ReportDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override { open(); }
  void TearDown() override { db_.reset(); }
  std::filesystem::path path() const { return dir_ / "sales_data.sqlite"; }
  void reopen() {
    db_.reset();
    open();
  }

  tabrix::testing::TempDir dir_;
  std::unique_ptr<store::DatabaseManager> db_;

 private:
  void open() { db_ = std::make_unique<store::DatabaseManager>(path(), Groups()); }
};

template <typename Service, SchemaGroups Groups>
class ReportStandinTest : public ReportDatabaseTest<Groups> {
 protected:
  void SetUp() override {
    ReportDatabaseTest<Groups>::SetUp();
    ASSERT_GT(standin_.start(0), 0);
    login(standin::kHeadUser, standin::kHeadPassword);
    stores_ = client_->fetch_store_list();
  }
  void TearDown() override {
    service_.reset();
    client_.reset();
    standin_.stop();
    ReportDatabaseTest<Groups>::TearDown();
  }

  // A new client and service logged in as user.
  void login(const char* user, const char* password) {
    service_.reset();
    client_ = standin_client(standin_, user, password);
    service_ = std::make_unique<Service>(*client_, *this->db_);
    service_->set_today(june_30);
  }

  std::string store_id(std::size_t index) const { return stores_.at(index)["id"].template get<std::string>(); }

  standin::StandinServer standin_;
  std::unique_ptr<api::ApiClient> client_;
  std::unique_ptr<Service> service_;
  std::vector<api::StoreRecord> stores_;
};

}  // namespace tabrix::reports::testing
