// Two store-list downloads started at once share the one client and its one store
// context; every request must still go out for one store, with matching parameter and
// header, every store-day must be fetched once and marked, and the rows stored under a
// store must be that store's own.
#include <gtest/gtest.h>

#include <barrier>
#include <map>
#include <string>
#include <thread>

#include "item_standin_fixture.h"
#include "reports/item_sales/item_sales_endpoint.h"

namespace tabrix::reports::item_sales::testing {
namespace {

using ConcurrentItemDownloadTest = ItemStandinTest;

const std::vector<std::string> kDays = {"2024-06-01", "2024-06-02", "2024-06-03", "2024-06-04"};

TEST_F(ConcurrentItemDownloadTest, TwoStoreListDownloadsNeverMixTheirStores) {
  // The first listed store is the login store itself; leaving it out lets a request that
  // went out for it show up as a store nobody asked for.
  ASSERT_GE(stores_.size(), 7u);
  const api::AuthContext before = client_->auth();
  ASSERT_EQ(store_id(0), before.store_id);
  const std::vector<api::StoreRecord> lists[2] = {{stores_.begin() + 1, stores_.begin() + 4},
                                                  {stores_.begin() + 4, stores_.begin() + 7}};

  std::map<std::string, std::string> code_of;  // store id -> store system code
  for (std::size_t i = 1; i < 7; ++i) code_of[store_id(i)] = stores_[i].value("storeSysCode", std::string());
  standin_.clear_requests();

  // Both downloads announce each store-day before it starts; meeting there makes the two
  // threads begin every store-day together, so a missing store lock shows every time.
  std::barrier meet(2);
  std::exception_ptr failures[2];
  auto run = [&](int index) {
    try {
      service_->ensure_daily_data(kDays.front(), kDays.back(), [&](const std::string& text) {
        if (text.starts_with("正在下载 ")) meet.arrive_and_wait();
      }, lists[index]);
    } catch (...) {
      failures[index] = std::current_exception();
    }
    meet.arrive_and_drop();
  };
  std::thread one(run, 0);
  std::thread two(run, 1);
  one.join();
  two.join();
  for (const auto& failure : failures) ASSERT_FALSE(failure);

  std::map<std::pair<std::string, std::string>, int> first_pages;  // (store, day start) -> count
  for (const auto& request : standin_.requests_to(kItemSalesPath)) {
    const std::string store = request.param("storeId");
    ASSERT_TRUE(code_of.count(store)) << "request for a store nobody asked for: " << store;
    EXPECT_EQ(request.header("selectbystoresyscode"), api::_safe_header_value(code_of[store]))
        << "store parameter and store header disagree";
    if (request.param("page") == "1") ++first_pages[{store, request.param("startDate")}];
  }
  EXPECT_EQ(first_pages.size(), 6u * kDays.size());
  for (const auto& [key, count] : first_pages) EXPECT_EQ(count, 1) << key.first << " " << key.second;

  // A request sent for another thread's store would leave the other store's rows here.
  for (const auto& [store, code] : code_of) {
    for (const auto& date : kDays) {
      EXPECT_TRUE(service_->tables().is_item_day_downloaded(store, date)) << store << " " << date;
      const auto expected = expected_items({store}, {date});
      const auto stored = service_->tables().get_aggregated_item_sales(store, date, date);
      ASSERT_EQ(stored.size(), expected.size()) << store << " " << date;
      for (const auto& row : stored) {
        const auto found = expected.find({row.item_id, row.item_code});
        ASSERT_NE(found, expected.end()) << store << " " << date << " " << row.item_name;
        EXPECT_EQ(row.total_sales_price, found->second.sales_price) << store << " " << date << " " << row.item_name;
      }
    }
  }
  EXPECT_EQ(client_->auth().store_id, before.store_id);
  EXPECT_EQ(client_->auth().store_sys_code, before.store_sys_code);
  EXPECT_EQ(client_->auth().store_name, before.store_name);
}

}  // namespace
}  // namespace tabrix::reports::item_sales::testing
