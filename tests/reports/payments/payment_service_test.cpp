// The payment flow and payment statistics services against the in-process stand-in service,
// checked against figures computed from the stand-in's raw lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "payment_standin_fixture.h"
#include "reports/payments/payment_flow_endpoint.h"
#include "reports/shared/record_fields.h"
#include "store/local_time.h"

namespace tabrix::reports::payments {
namespace {

using store::Decimal;
using testing::days;
using testing::PaymentStandinTest;

// The columns before 支付笔数 are the grouping's dimensions, so stopping there gives a row's key for
// any grouping. A daily row gives {store name, date}, the same shape expected_statistics() uses
// for its keys.
std::vector<std::string> dimension_texts(const store::ReportRow& row) {
  std::vector<std::string> key;
  for (const auto& [heading, text] : row) {
    if (heading == "支付笔数") break;
    key.emplace_back(text);
  }
  return key;
}

// Downloads three days of two stores once, then compares each grouping at three precisions with
// figures regrouped from the raw lines. The last part looks at the requests that this one download
// sent.
TEST_F(PaymentStandinTest, StatisticsOfEveryGroupingMatchTheRawLines) {
  const std::vector<api::StoreRecord> two = {stores_[1], stores_[2]};
  flow_->ensure_daily_data("2024-05-01", "2024-05-03", {}, two);
  const auto lines = lines_of({store_id(1), store_id(2)}, days(1, 3));
  ASSERT_GT(lines.size(), 100u);
  // The range holds the service's awkward lines: without an id, one sales type under two names.
  std::set<std::string> id_less_days, renamed_days;
  for (const auto& line : lines) {
    // Store and day are joined into one key, so several lines without an id in the same store-day
    // count once.
    if (testing::field(line, "id").empty()) id_less_days.insert(testing::field(line, "storeId") + line["__date"].get<std::string>());
    if (testing::field(line, "salesTypeName") == "销售单") renamed_days.insert(line["__date"].get<std::string>());
  }
  EXPECT_GE(id_less_days.size(), 2u);
  EXPECT_GE(renamed_days.size(), 1u);

  for (const auto& group_by : grouping_names()) {
    const auto expected = expected_statistics(lines, group_by);
    for (const int places : {0, 2, 3}) {
      const auto result = statistics_->get_statistics_data("2024-05-01", "2024-05-03", {store_id(1), store_id(2)},
                                                           group_by, {}, places);
      ASSERT_EQ(result.total, static_cast<long long>(expected.size())) << group_by;
      // total counts the groups only. With no page size given, the records hold all the groups and
      // then the total row, hence one more.
      ASSERT_EQ(result.records.size(), expected.size() + 1) << group_by;
      EXPECT_EQ(result.records.front().headings(), statistics_headings(checked_grouping(group_by)));
      testing::ExpectedFigures sums;
      // Leaves out the closing total row. Writing the bound as i + 1 < size also avoids the
      // wrap-around that size - 1 would give on an empty result.
      for (std::size_t i = 0; i + 1 < result.records.size(); ++i) {
        const auto& row = result.records[i];
        const auto found = expected.find(dimension_texts(row));
        // Must be an ASSERT, because the lines below dereference found.
        ASSERT_NE(found, expected.end()) << group_by << " " << row.get("日期") << " " << row.get("支付方式");
        EXPECT_EQ(row.get("支付笔数"), std::to_string(found->second.count));
        EXPECT_EQ(row.get("付款金额"), store::_format_number(found->second.pay_amt, places));
        EXPECT_EQ(row.get("实付金额"), store::_format_number(found->second.pay_act_amt, places));
        EXPECT_EQ(row.get("手续费"), store::_format_number(found->second.fee, places));
        if (i > 0) {
          // Rows come in ascending order of their dimension texts, compared column by column as
          // byte strings.
          EXPECT_LE(dimension_texts(result.records[i - 1]), dimension_texts(row)) << group_by;
        }
        // The sums add the exact decimals and are formatted once at the end. Adding the shown
        // texts would lose fractions: at 0 places, 1.4 and 1.4 can no longer give 2.8.
        sums.count += found->second.count;
        sums.pay_amt += found->second.pay_amt;
        sums.fee += found->second.fee;
      }
      const auto& total = result.records.back();
      EXPECT_EQ(total.get("店铺名称"), "合计");
      EXPECT_EQ(total.get("支付笔数"), std::to_string(sums.count));
      EXPECT_EQ(total.get("付款金额"), store::_format_number(sums.pay_amt, places));
      EXPECT_EQ(total.get("手续费"), store::_format_number(sums.fee, places));
    }
  }

  // Each store-day's first page asked for its own store and day with the endpoint's full query
  // and headers (a day whose total counts a dropped line asks once more and gets nothing).
  std::vector<standin::RecordedRequest> sent;
  for (const auto& request : standin_.requests_to(kPaymentFlowPath)) {
    // Follow-up pages are left out, so that one request remains for each store and day.
    if (request.param("page") == "1") sent.push_back(request);
  }
  // Two stores times three days. The checks below expect sent[1] to be the second store on the
  // first day, so the download has to go day by day, with the stores in the given order inside
  // each day.
  ASSERT_EQ(sent.size(), 6u);
  const auto range = store::local_day_range(*store::parse_iso_date("2024-05-01"));
  // The query carries the day as a range of milliseconds in local time, no filters, page 1 and a
  // page size of 2000.
  const auto query = payment_flow_page_params(range.start_ms, range.end_ms, store_id(2), {}, 1, 2000);
  ASSERT_EQ(sent[1].query.size(), query.size());
  // Compared position by position, so the order of the parameters counts as well as their values.
  for (std::size_t i = 0; i < query.size(); ++i) EXPECT_EQ(sent[1].query[i], query[i]) << query[i].first;
  // The browser header set, all names lower case (the server does not record empty values).
  std::vector<std::string> names;
  for (const auto& [name, value] : client_->build_headers(payment_flow_endpoint_spec())) names.push_back(name);
  std::sort(names.begin(), names.end());
  // The whole set is compared, so a header added to or dropped from the client fails here. Sorting
  // first makes the check independent of their order.
  EXPECT_EQ(names, (std::vector<std::string>{"accept", "accept-language", "areacode", "authorization", "jktranstionid",
                                             "priority", "referer", "sec-ch-ua", "sec-ch-ua-mobile",
                                             "sec-ch-ua-platform", "sec-fetch-dest", "sec-fetch-mode",
                                             "sec-fetch-site", "selectbystoresyscode", "user-agent", "userip"}));
  for (const auto& [name, value] : sent[1].headers) {
    // These two are not in the client's own header set checked above, so the lower-case rule does
    // not apply to them.
    if (name != "Host" && name != "Content-Length") {
      // The init-capture gives the lambda an ordinary reference to the structured binding. The
      // cast to unsigned char is needed because std::tolower is undefined for negative values.
      EXPECT_EQ(name, [&name = name] {
        std::string lower = name;
        for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lower;
      }()) << "header names are lower case";
    }
  }
  // The header names the store being asked for, not the head store that is logged in.
  EXPECT_EQ(sent[1].header("selectbystoresyscode"), stores_[2]["storeSysCode"].get<std::string>());
}

// Reads the stored lines back in two ways, page by page without filters and then all at once for
// each filter, and compares both with the raw lines.
TEST_F(PaymentStandinTest, FlowPagesAndFiltersMatchTheRawLines) {
  const std::vector<api::StoreRecord> two = {stores_[1], stores_[2]};
  flow_->ensure_daily_data("2024-05-01", "2024-05-02", {}, two);
  const std::vector<std::string> ids = {store_id(1), store_id(2)};
  const auto lines = lines_of(ids, days(1, 2));

  // Every page in turn: each line once, newest first, sums over all lines on every page.
  Decimal paid;
  for (const auto& line : lines) paid += store::_to_decimal(line.value("payAmt", Json()));
  // The store id is left empty and the stores come from ids, which covers more than one store.
  const auto first = flow_->get_payment_flow_data("2024-05-01", "2024-05-02", "", {}, 1, 20, ids);
  ASSERT_EQ(first.total, static_cast<long long>(lines.size()));
  // Rounds up: 40 lines give (40 + 19) / 20 = 2 pages, 41 lines give 3.
  ASSERT_EQ(first.pages, (first.total + 19) / 20);
  // A multiset, because two lines can agree in sale, method and amount. A plain set would hide a
  // line that was lost or shown twice.
  std::multiset<std::string> seen;
  // Sorts after any time text beginning with 2024, so the first row passes. It is declared outside
  // the page loop, so the order is also checked from one page to the next.
  std::string previous = "9999";
  for (long long page = 1; page <= first.pages; ++page) {
    const auto result = flow_->get_payment_flow_data("2024-05-01", "2024-05-02", "", {}, static_cast<int>(page), 20, ids);
    EXPECT_EQ(result.summary.front().first, "付款金额");
    // The sum covers all matching lines, so it must be the same on each page.
    EXPECT_EQ(result.summary.front().second, paid);
    for (const auto& row : result.records) {
      EXPECT_LE(row.get("创建时间"), previous);
      previous = row.get("创建时间");
      seen.insert(std::string(row.get("销售单号")) + "|" + std::string(row.get("付款方式")) + "|" + std::string(row.get("付款金额")));
    }
  }
  std::multiset<std::string> expected_seen;
  for (const auto& line : lines) {
    expected_seen.insert(testing::field(line, "salesNo") + "|" + testing::field(line, "payName") + "|" +
                         number_cell_text(record_number(line, "payAmt")));
  }
  EXPECT_EQ(seen, expected_seen);

  // Each filter against the raw lines; texts with % and _ match literally.
  std::string split_sale;
  std::map<std::string, int> per_sale;
  for (const auto& line : lines) {
    // Counting before comparing makes this true once per sale, on its second line. The last such
    // sale is kept, and filtering by its number must return all its parts.
    if (++per_sale[testing::field(line, "salesNo")] == 2) split_sale = testing::field(line, "salesNo");
  }
  ASSERT_FALSE(split_sale.empty()) << "the stand-in has sales paid in two parts";
  struct Case {
    PaymentLineFilters filters;
    std::function<bool(const Json&)> matches;
  };
  // Payment method, till, sales number and sales type are compared as whole values, the cashier as
  // a contained text. As a wildcard, 银联% would find 银联_刷卡 and a lone % would find every cashier,
  // so both cases expect zero lines.
  const Case cases[] = {
      {{.pay_name = "会员储值%卡"}, [](const Json& l) { return testing::field(l, "payName") == "会员储值%卡"; }},
      {{.pay_name = "银联_刷卡"}, [](const Json& l) { return testing::field(l, "payName") == "银联_刷卡"; }},
      {{.pay_name = "银联%"}, [](const Json&) { return false; }},
      {{.cashier_name = "张"}, [](const Json& l) { return testing::field(l, "cashierName").find("张") != std::string::npos; }},
      {{.cashier_name = "%"}, [](const Json&) { return false; }},
      {{.pos_id = "02"}, [](const Json& l) { return testing::field(l, "posid") == "02"; }},
      {{.sales_no = split_sale}, [&](const Json& l) { return testing::field(l, "salesNo") == split_sale; }},
      {{.sales_type = "2"}, [](const Json& l) { return testing::field(l, "salesType") == "2"; }},
  };
  for (const auto& c : cases) {
    long long expected = 0;
    for (const auto& line : lines) expected += c.matches(line) ? 1 : 0;
    // Without a page size the number of records must equal the total, so both are checked.
    const auto all = flow_->get_payment_flow_data("2024-05-01", "2024-05-02", "", c.filters, 1, std::nullopt, ids);
    EXPECT_EQ(all.total, expected);
    EXPECT_EQ(static_cast<long long>(all.records.size()), expected);
  }
}

TEST_F(PaymentStandinTest, AVoidedSaleLeavesTheLinesAndStatisticsOnTheNextDownload) {
  const std::string own = client_->auth().store_id;
  flow_->ensure_daily_data("2024-05-06", "2024-05-06");
  const auto lines = testing::kept_lines(standin_.payment_flow_records(own, "2024-05-06"));
  std::string sale;
  for (const auto& line : lines) {
    // Type 1 is a sale and type 2 a return. The last sale of the day is the one kept.
    if (testing::field(line, "salesType") == "1") sale = testing::field(line, "salesNo");
  }
  const auto count_of = [&](const std::string& sales_no) {
    PaymentLineFilters filters;
    filters.sales_no = sales_no;
    return flow_->get_payment_flow_data("2024-05-06", "2024-05-06", own, filters, 1, std::nullopt).total;
  };
  const auto statistics_count = [&]() -> std::string {
    // One store and one day in a daily grouping give a single data row, so the front record is
    // that day's row and the total row follows it.
    return std::string(statistics_->get_statistics_data("2024-05-06", "2024-05-06", {own}, "daily").records.front().get("支付笔数"));
  };
  const long long sale_lines = count_of(sale);
  ASSERT_GT(sale_lines, 0);
  EXPECT_EQ(statistics_count(), std::to_string(lines.size()));

  ASSERT_TRUE(standin_.ledger().void_sale(0, "2024-05-06", sale));
  // The day has already been downloaded, so a new download has to be forced. If its lines were
  // merged with the stored ones, the voided sale would remain.
  flow_->force_redownload_data("2024-05-06", "2024-05-06");
  EXPECT_EQ(count_of(sale), 0);
  // A sale can have several payment lines, so the count drops by sale_lines and not by one.
  EXPECT_EQ(statistics_count(), std::to_string(lines.size() - static_cast<std::size_t>(sale_lines)));
}

// All the bad answers hit the same day, one after the other, so each case also depends on the
// failure before it having left no mark. The final download proves that the day can still be
// fetched.
TEST_F(PaymentStandinTest, BadAnswersLeaveTheDayUnmarkedWithNothingWritten) {
  const std::string own = client_->auth().store_id;
  // records null: retried, then the body's msg.
  standin_.add_fault(kPaymentFlowPath, {.kind = standin::FaultKind::NullRecords, .times = 3, .msg = "查询超时"});
  try {
    flow_->ensure_daily_data("2024-05-07", "2024-05-07");
    // Reached only when nothing was thrown.
    ADD_FAILURE() << "records null was taken as a day";
  } catch (const api::ApiError& error) {
    EXPECT_STREQ(error.what(), "查询超时");
  }
  // Three attempts in all, counted here before the later cases send requests of their own.
  EXPECT_EQ(standin_.requests_to(kPaymentFlowPath).size(), 3u);
  EXPECT_FALSE(flow_->tables().is_payment_flow_day_downloaded(own, "2024-05-07"));

  // An error body without records is a failure too, never an empty day.
  standin_.clear_faults();
  standin_.add_fault(kPaymentFlowPath, {.kind = standin::FaultKind::BusinessError, .times = 3, .msg = "系统繁忙"});
  EXPECT_THROW(flow_->ensure_daily_data("2024-05-07", "2024-05-07"), api::ApiError);
  EXPECT_FALSE(flow_->tables().is_payment_flow_day_downloaded(own, "2024-05-07"));

  // A non-numeric amount stops the day before anything is written.
  standin_.clear_faults();
  standin_.set_bad_amount_days({"2024-05-07"});
  // A different exception type from the cases above: the answer itself arrived, but a field in it
  // could not be read as a number.
  EXPECT_THROW(flow_->ensure_daily_data("2024-05-07", "2024-05-07"), BadNumberField);
  EXPECT_FALSE(flow_->tables().is_payment_flow_day_downloaded(own, "2024-05-07"));
  // Counts the whole table. The database started empty and no earlier case may have written to it,
  // so a single stored line would show.
  EXPECT_EQ(db_->query_value("SELECT COUNT(*) FROM payment_flow").as_integer(), 0);

  standin_.set_bad_amount_days({});
  // With the bad amounts switched off, the same day downloads normally and is marked.
  flow_->ensure_daily_data("2024-05-07", "2024-05-07");
  EXPECT_TRUE(flow_->tables().is_payment_flow_day_downloaded(own, "2024-05-07"));
}

TEST_F(PaymentStandinTest, ABigDayIsReadPageByPage) {
  const std::string own = client_->auth().store_id;
  standin_.ledger().set_big_days({"2024-05-08"});
  flow_->ensure_daily_data("2024-05-08", "2024-05-08");
  const auto lines = testing::kept_lines(standin_.payment_flow_records(own, "2024-05-08"));
  // More lines than the page size of 2000, so a single request cannot return the whole day.
  ASSERT_GT(lines.size(), 2000u);
  EXPECT_GE(standin_.requests_to(kPaymentFlowPath).size(), 2u);
  // Equal counts show that no line was lost or stored twice where one page meets the next.
  EXPECT_EQ(db_->query_value("SELECT COUNT(*) FROM payment_flow").as_integer(), static_cast<long long>(lines.size()));
}

TEST_F(PaymentStandinTest, StatisticsPagesCarryTheTotalRowOnTheLastPageOnly) {
  const std::vector<api::StoreRecord> two = {stores_[1], stores_[2]};
  flow_->ensure_daily_data("2024-05-01", "2024-05-03", {}, two);
  const std::vector<std::string> ids = {store_id(1), store_id(2)};
  // Read without paging as the reference: all the rows, then the total row.
  const auto all = statistics_->get_statistics_data("2024-05-01", "2024-05-03", ids, "cashier_pay", {}, 2);
  const long long rows = all.total;
  // More than 45 rows make at least three pages: (46 + 19) / 20 = 3. So page 1 is never the last
  // page.
  ASSERT_GT(rows, 45);
  const long long pages = (rows + 19) / 20;
  struct Case {
    int asked;
    long long used;
  };
  // Page numbers outside the range are brought back into it: 0 and -3 give page 1, and 999 gives
  // the last page.
  for (const Case c : {Case{1, 1}, Case{0, 1}, Case{-3, 1}, Case{static_cast<int>(pages), pages}, Case{999, pages}}) {
    const auto result = statistics_->get_statistics_data("2024-05-01", "2024-05-03", ids, "cashier_pay", {}, 2,
                                                         c.asked, 20);
    EXPECT_EQ(result.current, c.used) << c.asked;
    EXPECT_EQ(result.pages, pages);
    EXPECT_EQ(result.total, rows);
    const bool last = c.used == pages;
    // With 47 rows there are 3 pages, and the last holds 47 - 40 = 7 data rows plus the total row,
    // 8 records in all. Other pages hold exactly 20.
    const long long data_rows = last ? rows - (pages - 1) * 20 : 20;
    ASSERT_EQ(static_cast<long long>(result.records.size()), data_rows + (last ? 1 : 0)) << c.asked;
    EXPECT_EQ(is_statistics_total_row(result.records.back()), last);
    if (last) {
      EXPECT_EQ(result.records.back(), all.records.back());  // the sums of all rows
    }
  }

  // Filters: a cashier contained in the name, the other three whole values.
  StatisticsFilters filters;
  // Given as part of a name, while the payment method below has to be the whole name.
  filters.cashier_name = "收银员";
  filters.pay_name = "会员储值%卡";
  const auto filtered = statistics_->get_statistics_data("2024-05-01", "2024-05-03", ids, "cashier_pay", filters);
  ASSERT_GT(filtered.total, 0);
  // The last record is the total row, which has no cashier or method of its own to check.
  for (std::size_t i = 0; i + 1 < filtered.records.size(); ++i) {
    EXPECT_NE(filtered.records[i].get("收银员").find("收银员"), std::string::npos);
    EXPECT_EQ(filtered.records[i].get("支付方式"), "会员储值%卡");
  }
  filters = {};
  // As a wildcard, the _ would match the % in the stored name 会员储值%卡. Taken literally, it finds
  // nothing.
  filters.pay_name = "会员储值_卡";
  EXPECT_EQ(statistics_->get_statistics_data("2024-05-01", "2024-05-03", ids, "cashier_pay", filters).total, 0);
}

TEST_F(PaymentStandinTest, RefusedQueriesNeverReachSqlOrTheCloud) {
  // The grouping has to be one of the known names; any other text, including an empty one, is
  // refused with an exception.
  EXPECT_THROW(statistics_->get_statistics_data("2024-05-01", "2024-05-03", {}, "pay_name; DROP TABLE x"),
               std::invalid_argument);
  EXPECT_THROW(statistics_->get_statistics_data("2024-05-01", "2024-05-03", {}, ""), std::invalid_argument);

  // A failing local read is the answer: no cloud page of the login store instead.
  db_->execute_script("DROP TABLE payment_flow");
  // Cleared so that any request found afterwards can only come from the failed read.
  standin_.clear_requests();
  EXPECT_THROW(flow_->get_payment_flow_data("2024-05-01", "2024-05-03", client_->auth().store_id),
               store::DatabaseError);
  EXPECT_TRUE(standin_.requests_to(kPaymentFlowPath).empty());
}

TEST_F(PaymentStandinTest, WithoutStoreIdsTheLoggedInStoreIsCounted) {
  // Two stores are downloaded although one is expected below; otherwise a query that ignored the
  // store would pass as well.
  const std::vector<api::StoreRecord> two = {stores_[0], stores_[1]};
  flow_->ensure_daily_data("2024-05-01", "2024-05-01", {}, two);
  const auto own = statistics_->get_statistics_data("2024-05-01", "2024-05-01", {}, "daily");
  ASSERT_EQ(own.total, 1);
  EXPECT_EQ(own.records.front().get("店铺名称"), stores_[0]["storeName"].get<std::string>());

  // A client whose store is empty (the AI bridge's) counts every store.
  api::AuthContext offline;
  offline.store_type = "2";
  api::ApiClient bridge_client;
  bridge_client.install_context(offline);
  // Uses the same database as statistics_, so the different count comes from the client alone.
  PaymentStatisticsDataService all_stores(*db_, &bridge_client);
  EXPECT_EQ(all_stores.get_statistics_data("2024-05-01", "2024-05-01", {}, "daily").total, 2);
}

}  // namespace
}  // namespace tabrix::reports::payments
