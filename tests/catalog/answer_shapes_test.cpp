// Every answer shape each list endpoint's service sends: the day's records arrive whole in each,
// and the reader asks for exactly the pages the answers announce (a one-page day: one request).
// A shape an endpoint's service never sends is left out of its table on purpose, with the
// reason beside the table.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reports/category/category_endpoint.h"
#include "reports/item_flow/item_flow_endpoint.h"
#include "reports/item_profit/item_profit_endpoint.h"
#include "reports/item_sales/item_sales_endpoint.h"
#include "reports/orders/sales_order_endpoints.h"
#include "reports/payments/payment_flow_endpoint.h"
#include "reports/shared/report_test_fixture.h"
#include "reports/store_profit/store_profit_endpoint.h"
#include "reports/vendor_purchase/vendor_purchase_endpoint.h"
#include "standin/standin_server.h"
#include "store/local_time.h"

namespace tabrix::reports {
namespace {

using standin::AnswerShape;
using standin::PagingStyle;

struct ShapeCase {
  AnswerShape shape;
  PagingStyle paging = PagingStyle::PagesAndTotal;
  bool paged = false;  // the day in two pages instead of one
};

std::string describe(const ShapeCase& c) {
  static const char* const kShapes[] = {"as served", "top level", "in data", "null records beside data",
                                        "total counts summary", "zero pages", "counts as text"};
  static const char* const kPaging[] = {"pages and total", "total only", "neither"};
  return std::string(kShapes[static_cast<int>(c.shape)]) + ", " + kPaging[static_cast<int>(c.paging)] +
         (c.paged ? ", two pages" : ", one page");
}

bool is_summary(const Json& record, const char* key, const char* text) {
  return record.contains(key) && record[key].is_string() && record[key].get<std::string>() == text;
}

std::size_t count_without(const std::vector<Json>& records, const char* key, const char* summary) {
  std::size_t count = 0;
  for (const auto& record : records) count += is_summary(record, key, summary) ? 0 : 1;
  return count;
}

class AnswerShapesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(standin_.start(0), 0);
    client_ = testing::standin_client(standin_);
    store_ = client_->auth().store_id;
  }
  void TearDown() override {
    client_.reset();
    standin_.stop();
  }

  // The first day of May 2024 whose list holds at least four records.
  static std::string busy_day(const std::function<std::size_t(const std::string& date)>& listed) {
    for (int day = 1; day <= 31; ++day) {
      const std::string date = std::string("2024-05-") + (day < 10 ? "0" : "") + std::to_string(day);
      if (listed(date) >= 4) return date;
    }
    ADD_FAILURE() << "no busy day";
    return "2024-05-01";
  }
  static store::DayRange range(const std::string& date) { return store::local_day_range(*store::parse_iso_date(date)); }

  // `listed`: how many records the service pages over for the day.
  void expect_every_shape(const char* path, const std::function<std::vector<Json>()>& fetch, std::size_t listed,
                          const std::vector<ShapeCase>& cases) {
    standin_.reset();
    fetch();  // a service may rename an item once a day has been asked for: compare later answers
    const std::vector<Json> expected = fetch();
    ASSERT_FALSE(expected.empty()) << path;
    const int two_pages = static_cast<int>((listed + 1) / 2);
    for (const auto& c : cases) {
      standin_.reset();
      standin_.set_answer_shape(path, c.shape);
      standin_.set_paging_style(path, c.paging);
      if (c.paged) standin_.set_page_size(path, two_pages);
      const std::string name = std::string(path) + ": " + describe(c);
      std::vector<Json> got;
      try {
        got = fetch();
      } catch (const std::exception& error) {
        ADD_FAILURE() << name << ": " << error.what();
        continue;
      }
      EXPECT_EQ(got, expected) << name;
      EXPECT_EQ(standin_.requests_to(path).size(), c.paged ? 2u : 1u) << name;
    }
  }

  standin::StandinServer standin_;
  std::unique_ptr<api::ApiClient> client_;
  std::string store_;
};

using S = AnswerShape;
constexpr PagingStyle kTotalOnly = PagingStyle::TotalOnly;

TEST_F(AnswerShapesTest, CategorySummary) {
  // The service's own answer keeps its page inside "data" and counts its "合计" line in the total.
  const auto listed = [&](const std::string& date) { return standin_.category_records(store_, date).size(); };
  const std::string day = busy_day(listed);
  const auto fetch = [&] { return category::fetch_sales_daily(*client_, range(day).start_ms, range(day).end_ms); };
  expect_every_shape(standin::kCategoryPath, fetch, listed(day),
                     {{S::AsServed}, {S::TopLevel}, {S::AsServed, kTotalOnly}, {S::ZeroPages}, {S::CountsAsText},
                      {S::AsServed, PagingStyle::PagesAndTotal, true}, {S::TopLevel, PagingStyle::PagesAndTotal, true},
                      {S::AsServed, kTotalOnly, true}, {S::ZeroPages, PagingStyle::PagesAndTotal, true}});
}

TEST_F(AnswerShapesTest, ItemSummary) {
  // Its total leaves out the "小计" line that closes every page.
  const auto listed = [&](const std::string& date) {
    return count_without(standin_.item_summary_records(store_, date), "itemName", "小计");
  };
  const std::string day = busy_day(listed);
  const auto fetch = [&] { return item_sales::fetch_item_sales_daily(*client_, range(day).start_ms, range(day).end_ms); };
  expect_every_shape(standin::kItemSummaryPath, fetch, listed(day),
                     {{S::AsServed}, {S::InData}, {S::AsServed, kTotalOnly}, {S::AsServed, PagingStyle::Neither},
                      {S::ZeroPages}, {S::CountsAsText}, {S::AsServed, PagingStyle::PagesAndTotal, true},
                      {S::InData, PagingStyle::PagesAndTotal, true}, {S::AsServed, kTotalOnly, true},
                      {S::ZeroPages, PagingStyle::PagesAndTotal, true}});
}

TEST_F(AnswerShapesTest, ItemProfit) {
  // A null top-level records list is the service's closed day, never a list elsewhere.
  const auto listed = [&](const std::string& date) {
    return count_without(standin_.item_profit_records(store_, date), "itemName", "合计");
  };
  const std::string day = busy_day(listed);
  const auto fetch = [&] {
    return item_profit::fetch_profit_details(*client_, day + " 00:00:00", day + " 23:59:59");
  };
  expect_every_shape(standin::kItemProfitPath, fetch, listed(day),
                     {{S::AsServed}, {S::InData}, {S::TotalCountsSummary}, {S::AsServed, kTotalOnly}, {S::ZeroPages},
                      {S::CountsAsText}, {S::AsServed, PagingStyle::PagesAndTotal, true},
                      {S::InData, PagingStyle::PagesAndTotal, true}, {S::AsServed, kTotalOnly, true},
                      {S::TotalCountsSummary, PagingStyle::PagesAndTotal, true}});
}

TEST_F(AnswerShapesTest, StoreProfit) {
  // One line per store and day: never a second page.
  const std::string day = busy_day([&](const std::string&) { return std::size_t{4}; });
  const auto fetch = [&] { return store_profit::_fetch_all_store_profit_for_day(*client_, day, store_); };
  expect_every_shape(standin::kStoreProfitPath, fetch, 1,
                     {{S::AsServed}, {S::TotalCountsSummary}, {S::AsServed, kTotalOnly}, {S::ZeroPages},
                      {S::CountsAsText}, {S::TotalCountsSummary, kTotalOnly}});
}

TEST_F(AnswerShapesTest, SalesOrderLines) {
  // Its total leaves out the "合计:" line closing each page, so only that shape is sent.
  const auto listed = [&](const std::string& date) { return standin_.sales_line_records(store_, date).size(); };
  const std::string day = busy_day(listed);
  const auto fetch = [&] {
    return orders::fetch_sales_detail_page(*client_, range(day).start_ms, range(day).end_ms, store_);
  };
  expect_every_shape(standin::kSalesDetailPath, fetch, listed(day),
                     {{S::AsServed}, {S::InData}, {S::AsServed, kTotalOnly}, {S::ZeroPages}, {S::CountsAsText},
                      {S::AsServed, PagingStyle::PagesAndTotal, true}, {S::InData, PagingStyle::PagesAndTotal, true},
                      {S::AsServed, kTotalOnly, true}});
}

TEST_F(AnswerShapesTest, SalesOrders) {
  // Records only at the top level.
  const auto listed = [&](const std::string& date) { return standin_.sales_document_records(store_, date).size(); };
  const std::string day = busy_day(listed);
  const auto fetch = [&] {
    return orders::fetch_sales_list_daily(*client_, range(day).start_ms, range(day).end_ms, store_);
  };
  expect_every_shape(standin::kSalesListPath, fetch, listed(day),
                     {{S::AsServed}, {S::TotalCountsSummary}, {S::AsServed, kTotalOnly}, {S::AsServed, PagingStyle::Neither},
                      {S::ZeroPages}, {S::CountsAsText}, {S::AsServed, PagingStyle::PagesAndTotal, true},
                      {S::AsServed, kTotalOnly, true}, {S::TotalCountsSummary, PagingStyle::PagesAndTotal, true},
                      {S::ZeroPages, PagingStyle::PagesAndTotal, true}});
}

TEST_F(AnswerShapesTest, PaymentFlow) {
  // Records only at the top level; the listed lines include one without a time that the
  // client drops.
  const auto listed = [&](const std::string& date) { return standin_.payment_flow_records(store_, date).size(); };
  const std::string day = busy_day(listed);
  const auto fetch = [&] {
    return payments::fetch_payment_flow_daily(*client_, range(day).start_ms, range(day).end_ms, store_);
  };
  expect_every_shape(standin::kPaymentFlowPath, fetch, listed(day),
                     {{S::AsServed}, {S::TopLevel}, {S::TotalCountsSummary}, {S::AsServed, kTotalOnly},
                      {S::AsServed, PagingStyle::Neither}, {S::ZeroPages}, {S::CountsAsText},
                      {S::AsServed, PagingStyle::PagesAndTotal, true}, {S::AsServed, kTotalOnly, true},
                      {S::TotalCountsSummary, PagingStyle::PagesAndTotal, true},
                      {S::ZeroPages, PagingStyle::PagesAndTotal, true}});
}

// Both stock-flow endpoints read every shape: records at the top, inside "data", or null at
// the top beside a list inside "data".
const std::vector<ShapeCase> kStockFlowShapes = {
    {S::AsServed},
    {S::TopLevel},
    {S::InData},
    {S::NullRecordsBesideData},
    {S::TotalCountsSummary},
    {S::AsServed, kTotalOnly},
    {S::ZeroPages},
    {S::CountsAsText},
    {S::AsServed, PagingStyle::PagesAndTotal, true},
    {S::NullRecordsBesideData, PagingStyle::PagesAndTotal, true},
    {S::AsServed, kTotalOnly, true},
    {S::TotalCountsSummary, PagingStyle::PagesAndTotal, true},
};

TEST_F(AnswerShapesTest, VendorPurchase) {
  const auto listed = [&](const std::string& date) {
    return count_without(standin_.vendor_purchase_records(store_, date), "vendorName", "合计");
  };
  const std::string day = busy_day(listed);
  const auto fetch = [&] {
    return vendor_purchase::fetch_vendor_purchase_day(*client_, store_, range(day).start_ms, range(day).end_ms);
  };
  expect_every_shape(standin::kVendorPurchasePath, fetch, listed(day), kStockFlowShapes);
}

TEST_F(AnswerShapesTest, ItemFlow) {
  const auto listed = [&](const std::string& date) {
    return count_without(standin_.item_flow_records(store_, date, "CInReturn"), "itemName", "合计");
  };
  const std::string day = busy_day(listed);
  const auto fetch = [&] {
    return item_flow::fetch_item_flow_day(*client_, store_, range(day).start_ms, range(day).end_ms, "CInReturn");
  };
  expect_every_shape(standin::kItemFlowPath, fetch, listed(day), kStockFlowShapes);
}

}  // namespace
}  // namespace tabrix::reports
