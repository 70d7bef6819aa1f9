#pragma once
// A temporary report database with every report's tables, and the purchasing services logged
// in to an in-process stand-in service as the head store (today is 2024-06-30).
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../shared/report_test_fixture.h"
#include "api/api_client.h"
#include "reports/catalog/report_catalog.h"
#include "reports/item_flow/item_flow_data_service.h"
#include "reports/vendor_purchase/vendor_purchase_data_service.h"
#include "standin/merchant.h"
#include "standin/standin_server.h"
#include "store/temp_dir.h"

namespace tabrix::reports::testing {

class PurchasingDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override { db_ = open_report_database(path()); }
  void TearDown() override { db_.reset(); }
  std::filesystem::path path() const { return dir_ / kReportDatabaseFileName; }

  // Declared before db_ and so destroyed after it: the database is closed while its directory
  // still exists.
  tabrix::testing::TempDir dir_;
  std::unique_ptr<store::DatabaseManager> db_;
};

class PurchasingStandinTest : public PurchasingDatabaseTest {
 protected:
  void SetUp() override {
    PurchasingDatabaseTest::SetUp();
    // A failure here leaves SetUp at once. GoogleTest then skips the test body but still runs
    // TearDown, where resetting the empty pointers does nothing.
    ASSERT_GT(standin_.start(0), 0);
    client_ = reports::testing::standin_client(standin_);
    purchase_ = std::make_unique<vendor_purchase::VendorPurchaseDataService>(*client_, *db_);
    purchase_->set_today(june_30);
    flow_ = std::make_unique<item_flow::ItemFlowDataService>(*client_, *db_);
    flow_->set_today(june_30);
    stores_ = client_->fetch_store_list();
  }
  void TearDown() override {
    flow_.reset();
    purchase_.reset();
    client_.reset();
    standin_.stop();
    PurchasingDatabaseTest::TearDown();
  }

  std::string store_id(std::size_t index) const { return stores_.at(index)["id"].get<std::string>(); }
  std::string store_name(std::size_t index) const { return stores_.at(index)["storeName"].get<std::string>(); }

  standin::StandinServer standin_;
  std::unique_ptr<api::ApiClient> client_;
  std::unique_ptr<vendor_purchase::VendorPurchaseDataService> purchase_;
  std::unique_ptr<item_flow::ItemFlowDataService> flow_;
  std::vector<api::StoreRecord> stores_;
};

// Every day from first to last, YYYY-MM-DD.
inline std::vector<std::string> dates_between(const std::string& first, const std::string& last) {
  std::vector<std::string> out;
  // The last day is included, and a first day after the last gives an empty list. Both texts must
  // be valid ISO dates, as the parsed results are dereferenced unchecked.
  for (auto day = *store::parse_iso_date(first); day <= *store::parse_iso_date(last); day = store::next_day(day)) {
    out.push_back(store::format_iso_date(day));
  }
  return out;
}

}  // namespace tabrix::reports::testing
