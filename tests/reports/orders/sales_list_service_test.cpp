// The sales order list against the in-process stand-in: what is stored, the local page query
// with its totals and filters (payment texts holding % and _ taken literally), error answers,
// big days paged by their total, id-less documents, bad amounts and a failing local read.
#include <algorithm>
#include <set>

#include "order_standin_fixture.h"
#include "reports/orders/sales_list_rows.h"
#include "reports/orders/sales_order_endpoints.h"
#include "reports/orders/sales_type.h"
#include "reports/shared/record_fields.h"
#include "standin/calendar.h"

namespace tabrix::reports::orders {
namespace {

using testing::days;
using testing::field;
using testing::payment_text;

class SalesListServiceTest : public testing::OrderStandinTest {};

// The twenty summed amounts: (heading, record key).
const std::vector<std::pair<std::string, std::string>> kSummed = {
    {"零售总金额", "retailAmt"},     {"销售总金额", "salesAmt"},         {"成本金额", "costAmt"},
    {"找零金额", "changeAmt"},       {"抹零金额", "roundAmt"},           {"单品优惠", "singleTTLDiscAmt"},
    {"整单优惠", "fullOrderTTLDiscAmt"}, {"促销金额", "discountAmt"},    {"会员折扣金额", "vipdiscAmt"},
    {"满减金额", "fullMarkdownAmt"}, {"整单/单品折扣", "ttldiscAmt"},    {"配送费", "deliverFee"},
    {"包装费", "boxFee"},            {"服务费", "serviceFee"},           {"利润金额", "gainAmt"},
    {"会员卡余额", "custBalance"},   {"积分", "ttlpointValue"},          {"不含税成本金额", "unTaxCostAmt"},
    {"不含税销售金额", "unTaxSalesAmt"}, {"销项税额", "taxAmt"}};

// The result refers into the page, so the page has to outlive it. An unknown heading marks the
// test as failed but still returns a zero, which lets the caller go on to the remaining headings.
const store::Decimal& summary_of(const SalesListPageResult& page, const std::string& heading) {
  for (const auto& [name, sum] : page.summary) {
    if (name == heading) return sum;
  }
  ADD_FAILURE() << "no summary " << heading;
  // Static, because the function returns a reference and a local value would be gone by then.
  static const store::Decimal kZero;
  return kZero;
}

TEST_F(SalesListServiceTest, StoresEveryDocumentAndAnswersFilteredPagesWithTotalsOverAllMatches) {
  const std::vector<std::string> stores = {store_id(1), store_id(2)};
  std::vector<Json> store_list = {stores_.at(1), stores_.at(2)};
  list_->ensure_daily_data("2024-05-01", "2024-05-03", {}, store_list);
  const auto raw = documents_of(stores, days(1, 3));
  // More than 60 documents make sure that page 2 of 7 rows, asked for below, lies well inside the
  // unfiltered result.
  ASSERT_GT(raw.size(), 60u);

  // The summary lines are not stored; documents without a till number are.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sales_list"), static_cast<long long>(raw.size()));
  EXPECT_EQ(count("SELECT COUNT(*) FROM sales_list WHERE posid = '合计:'"), 0);
  // An empty till number is valid while '合计:' marks a total. Skipping records merely because posid
  // is blank would lose real documents.
  const auto without_till = std::count_if(raw.begin(), raw.end(), [](const Json& r) { return field(r, "posid").empty(); });
  ASSERT_GT(without_till, 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sales_list WHERE posid = ''"), without_till);

  // Filters, each against the raw documents: whole sales number and card number, payment text
  // contained literally (the % and _ of the service's method names included).
  std::string member, sales_no;
  // Takes the first card number found and the sales number of the first document. Both come from
  // the data, so their filters have something to match.
  for (const auto& r : raw) {
    if (member.empty() && !field(r, "custCode").empty()) member = field(r, "custCode");
    if (sales_no.empty()) sales_no = field(r, "salesNo");
  }
  ASSERT_FALSE(member.empty());
  struct Case {
    SalesListFilters filters;
    std::function<bool(const Json&)> matches;
  };
  // The six-character start of a sales number must find nothing, since numbers are compared whole.
  // In a LIKE pattern an unescaped "%" would match every document, and "联_刷" would accept any
  // character in the middle. The last case needs both conditions to hold at once.
  const std::vector<Case> cases = {
      {{}, [](const Json&) { return true; }},
      {{.sales_no = sales_no}, [&](const Json& r) { return field(r, "salesNo") == sales_no; }},
      {{.sales_no = sales_no.substr(0, 6)}, [](const Json&) { return false; }},
      {{.cust_no = member}, [&](const Json& r) { return field(r, "custCode") == member; }},
      {{.pay_name = "储值%卡"}, [](const Json& r) { return payment_text(r).find("储值%卡") != std::string::npos; }},
      {{.pay_name = "%"}, [](const Json& r) { return payment_text(r).find('%') != std::string::npos; }},
      {{.pay_name = "联_刷"}, [](const Json& r) { return payment_text(r).find("联_刷") != std::string::npos; }},
      {{.pay_name = "_"}, [](const Json& r) { return payment_text(r).find('_') != std::string::npos; }},
      {{.cust_no = member, .pay_name = "微信支付"},
       [&](const Json& r) { return field(r, "custCode") == member && payment_text(r).find("微信支付") != std::string::npos; }},
  };
  for (const auto& c : cases) {
    std::vector<Json> expected;
    for (const auto& r : raw) {
      if (c.matches(r)) expected.push_back(r);
    }
    // Names the filter values in every failure message of this round, in the order payment, sales
    // number, card number.
    SCOPED_TRACE(c.filters.pay_name.value_or("") + "/" + c.filters.sales_no.value_or("") + "/" +
                 c.filters.cust_no.value_or(""));
    if (c.filters.pay_name == "%" || c.filters.pay_name == "_") {
      EXPECT_LT(expected.size(), raw.size());  // the pattern characters really narrow
      EXPECT_GT(expected.size(), 0u);
    }
    // Asks for page 2 with 7 rows, yet the total, the page count and the sums checked below have
    // to cover all matches and not just these rows.
    const auto page = list_->get_sales_list_data("2024-05-01", "2024-05-03", "", c.filters, 2, 7, stores);
    EXPECT_EQ(page.total, static_cast<long long>(expected.size()));
    // Rounds up: 15 matches give (15 + 6) / 7 = 3 pages and 14 give 2. No match still counts as
    // one page.
    EXPECT_EQ(page.pages, expected.empty() ? 1 : (static_cast<long long>(expected.size()) + 6) / 7);
    for (const auto& [heading, key] : kSummed) {
      store::Decimal sum;
      // The expected sum is added up from the raw records with Decimal, so it has to agree exactly
      // with the sum the query delivers.
      for (const auto& r : expected) sum += store::_to_decimal(r.value(key, Json()));
      EXPECT_EQ(summary_of(page, heading), sum) << heading << " " << sum.to_plain_string();
    }
    // Every matching document once over all pages, newest first.
    const auto all = list_->get_sales_list_data("2024-05-01", "2024-05-03", "", c.filters, 1, std::nullopt, stores);
    ASSERT_EQ(all.records.size(), expected.size());
    // Multisets compare which documents are shown and how often, whatever their order. The order
    // is checked separately below.
    std::multiset<std::string> shown, wanted;
    for (const auto& row : all.records) shown.emplace(row.get("销售单号"));
    for (const auto& r : expected) wanted.insert(field(r, "salesNo"));
    EXPECT_EQ(shown, wanted);
    // Times are compared as text, and rows with the same time may stand in either order.
    EXPECT_TRUE(std::is_sorted(all.records.begin(), all.records.end(), [](const auto& a, const auto& b) {
      return a.get("销售时间") > b.get("销售时间");
    }));
  }
}

TEST_F(SalesListServiceTest, ReportRowsShowTheStoredDocument) {
  list_->ensure_daily_data("2024-05-02", "2024-05-02");
  const std::string own = client_->auth().store_id;
  const auto raw = documents_of({own}, {"2024-05-02"});
  // The store is named by the third argument here, where the test above leaves it empty and passes
  // a list of stores.
  const auto page = list_->get_sales_list_data("2024-05-02", "2024-05-02", own, {}, 1, std::nullopt);
  ASSERT_EQ(page.records.size(), raw.size());
  EXPECT_EQ(page.records.front().headings(), sales_list_headings());
  std::set<std::string> types;
  for (const auto& r : raw) {
    // The report is sorted by time and the raw documents are not, so each one is looked up by its
    // sales number.
    const auto row = std::find_if(page.records.begin(), page.records.end(),
                                  [&](const auto& shown) { return shown.get("销售单号") == field(r, "salesNo"); });
    ASSERT_NE(row, page.records.end());
    EXPECT_EQ(row->get("单据类型"), translate_sales_type(field(r, "salesType")));
    EXPECT_EQ(row->get("支付信息"), payment_text(r));
    EXPECT_EQ(row->get("利润率"), field(r, "profitRate"));
    // Amounts are compared as numbers, because 12.50 and 12.5 are different texts for the same
    // value. The profit rate above has to be taken over as text.
    EXPECT_EQ(store::_to_decimal(row->get("销售总金额")), store::_to_decimal(r.value("salesAmt", Json())));
    types.insert(field(r, "salesType"));
  }
  // Makes sure that at least one ordinary sale went through the translation check.
  EXPECT_TRUE(types.count("S"));
}

TEST(SalesTypeNames, KnownUnknownAndEmpty) {
  EXPECT_EQ(translate_sales_type("S"), "销售");
  EXPECT_EQ(translate_sales_type("1"), "赊账还款");
  EXPECT_EQ(translate_sales_type("PRECP"), "购买预付卡");
  // A code without a known name is shown as it is, so it still appears in the report instead of
  // turning blank.
  EXPECT_EQ(translate_sales_type("ZX"), "ZX");
  EXPECT_EQ(translate_sales_type(""), "");
}

TEST_F(SalesListServiceTest, AnErrorAnswerLeavesTheDayUnmarkedAndTheNextRunFetchesIt) {
  const std::string own = client_->auth().store_id;
  // The request carries the start of its day in milliseconds as startDate, so this value aims the
  // fault at one day. It is an optional and has to be checked before it is dereferenced below.
  const auto day_start = standin::local_day_start_ms("2024-05-02");
  ASSERT_TRUE(day_start);
  // Every attempt of the first run answers code 500 without records.
  standin_.add_fault(kSalesListPath, {.kind = standin::FaultKind::BusinessError,
                                      .times = 3,
                                      .when = {{"startDate", std::to_string(*day_start)}}});
  EXPECT_THROW(list_->ensure_daily_data("2024-05-01", "2024-05-03"), api::ApiError);
  // The failure of the second day does not take back the first, which was already stored and
  // marked.
  EXPECT_TRUE(list_->tables().is_sales_list_day_downloaded(own, "2024-05-01"));
  EXPECT_FALSE(list_->tables().is_sales_list_day_downloaded(own, "2024-05-02"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM sales_list WHERE download_date = '2024-05-02'"), 0);

  // The same range again: the faults are used up, and the unmarked day is now fetched and stored
  // in full.
  list_->ensure_daily_data("2024-05-01", "2024-05-03");
  EXPECT_TRUE(list_->tables().is_sales_list_day_downloaded(own, "2024-05-02"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM sales_list WHERE download_date = '2024-05-02'"),
            static_cast<long long>(documents_of({own}, {"2024-05-02"}).size()));
}

TEST_F(SalesListServiceTest, ABigDayWithATotalButNoPageCountIsPagedUntilTheTotal) {
  const std::string own = client_->auth().store_id;
  standin_.ledger().set_big_days({"2024-05-04"});
  // The answers now give a total but no page count, so the total alone tells whether another page
  // is needed.
  standin_.set_paging_style(kSalesListPath, standin::PagingStyle::TotalOnly);
  list_->ensure_daily_data("2024-05-04", "2024-05-04");
  const auto raw = documents_of({own}, {"2024-05-04"});
  // The day has to exceed one page of 2000, or the second request checked below would have no
  // reason to exist.
  ASSERT_GT(raw.size(), 2000u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sales_list"), static_cast<long long>(raw.size()));
  const auto sent = standin_.requests_to(kSalesListPath);
  // Exactly two requests: fewer would lose the rest of the day, and a third would mean paging went
  // on past the total.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].param("page"), "2");
  EXPECT_EQ(sent[1].param("limit"), "2000");
}

TEST_F(SalesListServiceTest, AnIdLessDocumentIsStoredUnderItsStandInKeyAndUpdatedInPlace) {
  const std::string own = client_->auth().store_id;
  std::string date;
  Json id_less;
  // Finds the first day with a document that has no id. The inner loop runs to the end, so the
  // last such document of that day is kept.
  for (const auto& day : days(1, 20)) {
    for (const auto& r : standin_.sales_document_records(own, day)) {
      if (field(r, "id").empty()) {
        date = day;
        id_less = r;
      }
    }
    if (!date.empty()) break;
  }
  ASSERT_FALSE(date.empty());
  // The key joins store, sales number and sales time with "|". These are taken from the document
  // itself, so the key comes out the same on every download.
  const std::string key = own + "|" + field(id_less, "salesNo") + "|" + field(id_less, "salesTime");
  list_->ensure_daily_data(date, date);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sales_list WHERE id = ?", {key}), 1);
  const long long stored = count("SELECT COUNT(*) FROM sales_list");
  // The second download has to meet the existing row under its key. A key that changed between
  // runs could leave the document in the table twice.
  list_->force_redownload_data(date, date);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sales_list"), stored);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sales_list WHERE id = ?", {key}), 1);
}

TEST_F(SalesListServiceTest, ANonNumericAmountFailsTheDayWithNothingWritten) {
  const std::string own = client_->auth().store_id;
  standin_.set_bad_amount_days({"2024-05-02"});
  // One unreadable amount rejects the whole day: no document is stored, and the missing mark
  // leaves the day open for a later run.
  EXPECT_THROW(list_->ensure_daily_data("2024-05-02", "2024-05-02"), BadNumberField);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sales_list"), 0);
  EXPECT_FALSE(list_->tables().is_sales_list_day_downloaded(own, "2024-05-02"));
}

TEST_F(SalesListServiceTest, AFailingLocalReadIsPassedOnNotAnsweredFromTheCloud) {
  list_->ensure_daily_data("2024-05-02", "2024-05-02");
  // Forgets the download's requests, so whatever is recorded afterwards comes from the read.
  standin_.clear_requests();
  // Without its table the local query has to fail.
  db_->execute_script("DROP TABLE sales_list");
  EXPECT_THROW(list_->get_sales_list_data("2024-05-01", "2024-05-31", store_id(3), {}, 1, 20), store::DatabaseError);
  // No request went out, so the database error was not covered up by asking the cloud instead.
  EXPECT_TRUE(standin_.requests_to(kSalesListPath).empty());
}

TEST_F(SalesListServiceTest, EmptyRangesAndUnlimitedPages) {
  const std::string own = client_->auth().store_id;
  // Nothing has been downloaded yet. An empty result still reports one page, so a pager never
  // shows page 1 of 0.
  const auto none = list_->tables().get_sales_list_records(own, "2024-05-01", "2024-05-31", {}, {}, 1, 20);
  EXPECT_EQ(none.total, 0);
  EXPECT_EQ(none.pages, 1);
  list_->ensure_daily_data("2024-05-02", "2024-05-02");
  // Without a page size the result is a single page, and its size is reported as the total.
  const auto all = list_->tables().get_sales_list_records(own, "2024-05-01", "2024-05-31", {}, {}, 1, std::nullopt);
  EXPECT_GT(all.total, 0);
  EXPECT_EQ(all.pages, 1);
  EXPECT_EQ(all.size, all.total);
  EXPECT_EQ(static_cast<long long>(all.records.size()), all.total);
}

TEST_F(SalesListServiceTest, TheRequestCarriesTheDayTheStoreAndNoFilters) {
  const std::string own = client_->auth().store_id;
  list_->ensure_daily_data("2024-05-02", "2024-05-02");
  const auto sent = standin_.requests_to(kSalesListPath);
  ASSERT_EQ(sent.size(), 1u);
  const auto& request = sent.front();
  EXPECT_EQ(request.param("storeId"), own);
  EXPECT_EQ(request.param("startDate"), std::to_string(*standin::local_day_start_ms("2024-05-02")));
  // The end is inclusive: the last millisecond of the day, one before the next day starts.
  EXPECT_EQ(request.param("endDate"), std::to_string(*standin::local_day_start_ms("2024-05-03") - 1));
  // Unset filters travel in two forms: the sales and card numbers as the text "null", the payment
  // name as an empty value.
  EXPECT_EQ(request.param("salesNo"), "null");
  EXPECT_EQ(request.param("custNo"), "null");
  EXPECT_EQ(request.param("payName"), "");
  EXPECT_EQ(request.param("needSummary"), "0");
  EXPECT_EQ(request.param("limit"), "2000");
  EXPECT_EQ(request.header("selectbystoresyscode"), client_->auth().store_sys_code);

  // The cloud page (use_local off) passes the filters on.
  standin_.clear_requests();
  // The last argument turns the local read off, so a request goes out although this day is already
  // stored. The caller's page size of 5 replaces the 2000 used for downloads.
  const auto page = list_->get_sales_list_data("2024-05-02", "2024-05-02", own, {.pay_name = "现金"}, 1, 5, {}, false);
  const auto cloud = standin_.requests_to(kSalesListPath);
  ASSERT_EQ(cloud.size(), 1u);
  EXPECT_EQ(cloud.front().param("payName"), "现金");
  EXPECT_EQ(cloud.front().param("limit"), "5");
  for (const auto& row : page.records) EXPECT_NE(row.get("支付信息").find("现金"), std::string::npos);
}

}  // namespace
}  // namespace tabrix::reports::orders
