// The sales order detail against the in-process stand-in: every line stored with its vendor
// names, filters (the category by name across its codes), later pages that fail, error answers,
// a big day paged by its total, id-less lines and bad numbers.
#include <algorithm>
#include <set>

#include "order_standin_fixture.h"
#include "reports/orders/sales_detail_data_service.h"
#include "reports/orders/sales_detail_rows.h"
#include "reports/orders/sales_order_endpoints.h"
#include "reports/shared/record_fields.h"
#include "standin/calendar.h"

namespace tabrix::reports::orders {
namespace {

using testing::days;
using testing::field;

class SalesDetailServiceTest : public testing::OrderStandinTest {
 protected:
  void SetUp() override {
    OrderStandinTest::SetUp();
    detail_ = std::make_unique<SalesDetailDataService>(*client_, *db_);
    // The service and the fixture share one idea of the current day, so results do not hang on the
    // date the tests run.
    detail_->set_today([] { return today(); });
  }
  void TearDown() override {
    detail_.reset();
    OrderStandinTest::TearDown();
  }
  std::vector<Json> lines_of(const std::vector<std::string>& store_ids, const std::vector<std::string>& dates) {
    std::vector<Json> lines;
    for (const auto& id : store_ids) {
      for (const auto& date : dates) {
        for (auto& record : standin_.sales_line_records(id, date)) lines.push_back(std::move(record));
      }
    }
    return lines;
  }
  std::unique_ptr<SalesDetailDataService> detail_;
};

TEST_F(SalesDetailServiceTest, StoresEveryLineAndFiltersByWholeValuesAndCategoryName) {
  const std::vector<std::string> stores = {store_id(1), store_id(2)};
  // The explicit store list makes the run cover stores 1 and 2. Calls without a list are checked
  // against the store of the login.
  detail_->ensure_daily_data("2024-05-01", "2024-05-03", {}, {stores_.at(1), stores_.at(2)});
  const auto raw = lines_of(stores, days(1, 3));
  // With more than 100 lines the equal counts below cannot come from a nearly empty download.
  ASSERT_GT(raw.size(), 100u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sales_order_detail"), static_cast<long long>(raw.size()));
  // A record with '合计:' as its sales number is a total, not a line, and may not be stored as one.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sales_order_detail WHERE sales_no = '合计:'"), 0);

  // Vendor names reach the register trimmed.
  std::set<std::string> vendors;
  // Names that are blank after trimming are left out, so the register may not hold an empty
  // vendor. Both sides are compared as sets, which leaves the order of the register open.
  for (const auto& r : raw) {
    if (const auto name = trimmed(field(r, "vendorName")); !name.empty()) vendors.insert(name);
  }
  const auto registered = detail_->tables().get_all_vendors();
  EXPECT_EQ(std::set<std::string>(registered.begin(), registered.end()), vendors);

  // A category sold under two codes: its name finds the lines of both.
  std::string category;
  // rfind with position 0 is a prefix test. The last line whose code starts with "L" decides the
  // category.
  for (const auto& r : raw) {
    if (field(r, "cateCode").rfind("L", 0) == 0) category = field(r, "cateName");
  }
  ASSERT_FALSE(category.empty());
  std::set<std::string> codes;
  for (const auto& r : raw) {
    if (field(r, "cateName") == category) codes.insert(field(r, "cateCode"));
  }
  // With a single code, filtering by name could not be told apart from filtering by code.
  ASSERT_GE(codes.size(), 2u);

  // The sample is the first line from the middle of the list on that has both an item code and a
  // vendor name. With 240 lines the search starts at index 120. An empty value would make its
  // filter case meaningless.
  const auto with_code = std::find_if(raw.begin() + static_cast<long>(raw.size() / 2), raw.end(), [](const Json& r) {
    return !field(r, "itemCode").empty() && !field(r, "vendorName").empty();
  });
  ASSERT_NE(with_code, raw.end());
  const Json& sample = *with_code;
  // Each case pairs a filter with the same condition written on the raw record, so the database
  // query is checked against plain C++.
  struct Case {
    SalesDetailFilters filters;
    std::function<bool(const Json&)> matches;
  };
  const std::vector<Case> cases = {
      {{}, [](const Json&) { return true; }},
      {{.sales_no = field(sample, "salesNo")}, [&](const Json& r) { return field(r, "salesNo") == field(sample, "salesNo"); }},
      {{.item_code = field(sample, "itemCode")},
       [&](const Json& r) { return field(r, "itemCode") == field(sample, "itemCode"); }},
      {{.vendor_name = field(sample, "vendorName")},
       [&](const Json& r) { return field(r, "vendorName") == field(sample, "vendorName"); }},
      {{.cate_name = category}, [&](const Json& r) { return field(r, "cateName") == category; }},
  };
  for (const auto& c : cases) {
    // A multiset keeps duplicates: if one document holds the same item twice, both lines have to
    // show up. A plain set would hide the loss of one.
    std::multiset<std::string> wanted;
    store::Decimal amount;
    for (const auto& r : raw) {
      if (!c.matches(r)) continue;
      wanted.insert(field(r, "salesNo") + "/" + field(r, "itemCode"));
      // A line without the key hands a null Json to the conversion instead of throwing at the
      // lookup.
      amount += store::_to_decimal(r.value("salesAmt", Json()));
    }
    const auto rows = detail_->get_sales_detail_data("2024-05-01", "2024-05-03", stores, c.filters);
    std::multiset<std::string> shown;
    store::Decimal shown_amount;
    for (const auto& row : rows) {
      shown.insert(std::string(row.get("销售单号")) + "/" + std::string(row.get("商品条码")));
      shown_amount += store::_to_decimal(row.get("销售金额"));
    }
    EXPECT_EQ(shown, wanted);
    // Decimal sums are compared exactly, without a tolerance, although the two sides add their
    // lines in different orders.
    EXPECT_EQ(shown_amount, amount) << amount.to_plain_string();
  }
  // Ordered by sales number, then time (both descending), then item code.
  const auto all = detail_->get_sales_detail_data("2024-05-01", "2024-05-03", stores);
  // The comparator says when a row belongs before another: the larger sales number first, and the
  // later time within one number. Rows equal in both pass in either order.
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const auto& a, const auto& b) {
    return a.get("销售单号") != b.get("销售单号") ? a.get("销售单号") > b.get("销售单号")
                                                  : a.get("销售时间") > b.get("销售时间");
  }));
  EXPECT_EQ(all.front().headings(), sales_detail_headings());
}

TEST_F(SalesDetailServiceTest, AFailingLaterPageFailsTheDayAndAnErrorAnswerIsRetriedNextRun) {
  const std::string own = client_->auth().store_id;
  // Page 2 can only fail if the day has one, so the day is made big enough for more than one page
  // of 2000 lines.
  standin_.ledger().set_big_days({"2024-05-04"});
  // Three failures outlast the attempts of a single run, so the error reaches the caller.
  standin_.add_fault(kSalesDetailPath, {.kind = standin::FaultKind::FailingPage, .times = 3, .page = 2});
  EXPECT_THROW(detail_->ensure_daily_data("2024-05-04", "2024-05-04"), api::ApiError);
  // Page 1 was answered, yet none of its lines may remain: a day is stored whole or not at all.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sales_order_detail"), 0);
  EXPECT_FALSE(detail_->tables().is_sales_detail_day_downloaded(own, "2024-05-04"));

  // An error body without records on one day: that day stays unmarked, the next run fetches it.
  standin_.clear_faults();
  const auto day_start = standin::local_day_start_ms("2024-05-02");
  // The condition on startDate ties the fault to the request for 2024-05-02. The days around it
  // are answered normally.
  standin_.add_fault(kSalesDetailPath, {.kind = standin::FaultKind::BusinessError,
                                        .times = 3,
                                        .when = {{"startDate", std::to_string(*day_start)}}});
  EXPECT_THROW(detail_->ensure_daily_data("2024-05-01", "2024-05-03"), api::ApiError);
  // Days are marked one by one, so the day finished before the failure keeps its mark although the
  // run threw.
  EXPECT_TRUE(detail_->tables().is_sales_detail_day_downloaded(own, "2024-05-01"));
  EXPECT_FALSE(detail_->tables().is_sales_detail_day_downloaded(own, "2024-05-02"));
  // The three faults are used up by now. The range also takes in 2024-05-04, which failed at the
  // top of this test.
  detail_->ensure_daily_data("2024-05-01", "2024-05-04");
  EXPECT_TRUE(detail_->tables().is_sales_detail_day_downloaded(own, "2024-05-02"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM sales_order_detail WHERE download_date = '2024-05-02'"),
            static_cast<long long>(lines_of({own}, {"2024-05-02"}).size()));
}

TEST_F(SalesDetailServiceTest, ABigDayWithATotalButNoPageCountIsPagedUntilTheTotal) {
  const std::string own = client_->auth().store_id;
  standin_.ledger().set_big_days({"2024-05-04"});
  standin_.set_paging_style(kSalesDetailPath, standin::PagingStyle::TotalOnly);
  detail_->ensure_daily_data("2024-05-04", "2024-05-04");
  const auto raw = lines_of({own}, {"2024-05-04"});
  // More than 2000 lines cannot fit into one page of 2000. Without this guard a download that
  // stops after page 1 could pass.
  ASSERT_GT(raw.size(), 2000u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sales_order_detail"), static_cast<long long>(raw.size()));
}

TEST_F(SalesDetailServiceTest, IdLessLinesKeepTheirStandInKeyAndBlanksStayInTheRecordId) {
  const std::string own = client_->auth().store_id;
  std::string date;
  // Searches up to twenty days and stops at the first one holding a line without an id.
  for (const auto& day : days(1, 20)) {
    for (const auto& r : standin_.sales_line_records(own, day)) {
      if (field(r, "id").empty()) date = day;
    }
    if (!date.empty()) break;
  }
  ASSERT_FALSE(date.empty());
  detail_->ensure_daily_data(date, date);
  // A key built for an id-less line starts with the store id and "|", which tells it from the ids
  // the service sends.
  const long long built = count("SELECT COUNT(*) FROM sales_order_detail WHERE id LIKE ? || '|%'", {own});
  EXPECT_GT(built, 0);
  // Such a line has no id of its own to keep, so record_id holds the built key as well.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sales_order_detail WHERE id LIKE ? || '|%' AND record_id = id", {own}), built);
  const long long stored = count("SELECT COUNT(*) FROM sales_order_detail");
  // Fetching the same day a second time may not add rows, neither for lines with ids nor for those
  // with built keys.
  detail_->force_redownload_data(date, date);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sales_order_detail"), stored);

  // An id with blanks around it: trimmed as the key, kept whole as record_id.
  Json record = standin_.sales_line_records(own, date).front();
  record["id"] = "  L-77  ";
  // The second record holds nothing but the total label and has to be skipped, which is why the
  // count for 2024-06-01 below is 1 and not 2.
  detail_->tables().upsert_sales_detail_daily_records(own, "店", "2024-06-01", {record, Json{{"salesNo", "合计:"}}});
  EXPECT_EQ(count("SELECT COUNT(*) FROM sales_order_detail WHERE id = 'L-77' AND record_id = '  L-77  '"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sales_order_detail WHERE download_date = '2024-06-01'"), 1);
}

TEST_F(SalesDetailServiceTest, ANonNumericNumberFailsTheDayWithNothingWritten) {
  const std::string own = client_->auth().store_id;
  standin_.set_bad_amount_days({"2024-05-02"});
  // The error is a BadNumberField, not the ApiError of a failed request: the answer arrived but
  // could not be read. The day stays unmarked.
  EXPECT_THROW(detail_->ensure_daily_data("2024-05-02", "2024-05-02"), BadNumberField);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sales_order_detail"), 0);
  EXPECT_FALSE(detail_->tables().is_sales_detail_day_downloaded(own, "2024-05-02"));
}

TEST_F(SalesDetailServiceTest, CategoriesAreThoseOfEveryStoredLine) {
  detail_->ensure_daily_data("2024-05-02", "2024-05-02", {}, {stores_.at(1)});
  const auto categories = detail_->tables().get_all_categories();
  std::set<std::string> names;
  for (const auto& r : lines_of({store_id(1)}, {"2024-05-02"})) {
    // Lines without a category name are left out, so the list may not offer an empty choice.
    if (!field(r, "cateName").empty()) names.insert(field(r, "cateName"));
  }
  EXPECT_EQ(std::set<std::string>(categories.begin(), categories.end()), names);
  // The order is that of std::string, byte by byte over the UTF-8 text.
  EXPECT_TRUE(std::is_sorted(categories.begin(), categories.end()));
}

TEST_F(SalesDetailServiceTest, TheRequestAsksForTheDayInLowerCaseFields) {
  const std::string own = client_->auth().store_id;
  detail_->ensure_daily_data("2024-05-02", "2024-05-02");
  const auto sent = standin_.requests_to(kSalesDetailPath);
  ASSERT_EQ(sent.size(), 1u);
  const auto& request = sent.front();
  EXPECT_EQ(request.param("storeId"), own);
  // An unset sales number is sent as the text "null", whereas an unset item code is left out of
  // the request altogether.
  EXPECT_EQ(request.param("salesNo"), "null");
  EXPECT_EQ(request.param("limit"), "2000");
  EXPECT_EQ(request.param("custType"), "0");
  EXPECT_FALSE(request.has_param("itemCode"));
  const std::string fields = request.param("needfields");
  EXPECT_TRUE(std::none_of(fields.begin(), fields.end(), [](char c) { return c >= 'A' && c <= 'Z'; }));
  // An empty field list would pass the lower-case check above, so one known field is looked for
  // too.
  EXPECT_NE(fields.find("singlettldiscamt"), std::string::npos);
  EXPECT_EQ(request.header("sec-fetch-mode"), "cors");
}

}  // namespace
}  // namespace tabrix::reports::orders
