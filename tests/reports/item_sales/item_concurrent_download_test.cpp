// Two store-list downloads started at once share the one client and its one store
// context; every request must still go out for one store, with matching parameter and
// header, and every store-day must be fetched once and marked.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

#include "item_standin_fixture.h"
#include "reports/item_sales/item_sales_endpoint.h"

namespace tabrix::reports::item_sales::testing {
namespace {

using ConcurrentItemDownloadTest = ItemStandinTest;

TEST_F(ConcurrentItemDownloadTest, TwoStoreListDownloadsNeverMixTheirStores) {
  ASSERT_GE(stores_.size(), 6u);
  const std::vector<api::StoreRecord> first(stores_.begin(), stores_.begin() + 3);
  const std::vector<api::StoreRecord> second(stores_.begin() + 3, stores_.begin() + 6);
  const api::AuthContext before = client_->auth();

  std::map<std::string, std::string> code_of;  // store id -> store system code
  std::map<std::string, int> thread_of;        // store id -> which download owns it
  for (std::size_t i = 0; i < 6; ++i) {
    const auto& store = stores_[i];
    code_of[store["id"].get<std::string>()] = store.value("storeSysCode", std::string());
    thread_of[store["id"].get<std::string>()] = i < 3 ? 1 : 2;
  }
  standin_.clear_requests();

  std::exception_ptr failures[2];
  auto run = [&](int index, const std::vector<api::StoreRecord>& list) {
    try {
      service_->ensure_daily_data("2024-06-01", "2024-06-03", {}, list);
    } catch (...) {
      failures[index] = std::current_exception();
    }
  };
  std::thread one(run, 0, first);
  std::thread two(run, 1, second);
  one.join();
  two.join();
  for (const auto& failure : failures) ASSERT_FALSE(failure);

  std::map<std::pair<std::string, std::string>, int> first_pages;  // (store, day start) -> count
  for (const auto& request : standin_.requests_to(kItemSalesPath)) {
    const std::string store = request.param("storeId");
    ASSERT_TRUE(code_of.count(store)) << "request for a store nobody asked for: " << store;
    EXPECT_EQ(request.header("selectbystoresyscode"), api::_safe_header_value(code_of[store]))
        << "store parameter and store header disagree";
    if (request.param("page") == "1" || request.param("current") == "1") ++first_pages[{store, request.param("startDate")}];
  }
  EXPECT_EQ(first_pages.size(), 6u * 3u);
  for (const auto& [key, count] : first_pages) EXPECT_EQ(count, 1) << key.first << " " << key.second;

  for (const auto& [store, owner] : thread_of) {
    for (const char* date : {"2024-06-01", "2024-06-02", "2024-06-03"}) {
      EXPECT_TRUE(service_->tables().is_item_day_downloaded(store, date)) << store << " " << date << " of " << owner;
    }
  }
  EXPECT_EQ(client_->auth().store_id, before.store_id);
  EXPECT_EQ(client_->auth().store_sys_code, before.store_sys_code);
}

}  // namespace
}  // namespace tabrix::reports::item_sales::testing
