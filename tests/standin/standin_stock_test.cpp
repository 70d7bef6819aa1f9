// The stock the ledger carries from day to day, and the stock endpoint that shows it.
#include <gtest/gtest.h>

#include <regex>

#include "standin/calendar.h"
#include "standin/stock_view.h"
#include "standin_client.h"

namespace tabrix::standin {
namespace {

using testing::Params;
using testing::Reply;
using testing::StandinClient;

// Checks that stock follows from the ledger's documents, and that the stock endpoint shows the
// same figures page by page. The first fixture fixes the ledger's clock and works on the ledger
// directly; the second builds on it, starts the server and logs in. Its helpers fetch one page or
// join all pages, which the tests compare with a snapshot taken at the same fixed time. This
// helper gives the last millisecond of a local day, found as the start of the next day minus 1, so
// that a snapshot taken then includes the whole day.
std::int64_t end_of(const std::string& date) { return *local_day_start_ms(next_date(date)) - 1; }

class StandinStockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 15:00 local time on 20 May 2024: 15 * 3600 * 1000 = 54,000,000 ms after midnight.
    now = *local_day_start_ms("2024-05-20") + 15LL * 3600 * 1000;
    // The lambda reads the member on each call, so a test that changes now moves the ledger's
    // clock with it.
    server.ledger().set_clock([this] { return now; });
  }
  const Store& store(int index) { return server.merchant().stores()[static_cast<size_t>(index)]; }

  StandinServer server;
  std::int64_t now = 0;
};

TEST_F(StandinStockTest, StockIsCountedOnTheFirstAndCarriedThroughEveryDocument) {
  LedgerStore& ledger = server.ledger();
  const auto& items = server.merchant().items();
  for (int shop : {0, 2}) {
    SCOPED_TRACE(shop);
    // At the very start of the month no document has counted yet, so the stock must equal the
    // opening count.
    const StockSnapshot first_morning = ledger.stock_at(shop, *local_day_start_ms("2024-05-01"));
    EXPECT_EQ(first_morning.month_first_date, "2024-05-01");
    EXPECT_EQ(first_morning.qty_milli, first_morning.counted_milli);

    // Each day's closing stock is the previous one plus that day's documents, counted here
    // straight from the day's ledger.
    StockSnapshot previous = ledger.stock_at(shop, end_of("2024-05-09"));
    for (const std::string date : {"2024-05-10", "2024-05-11"}) {
      std::vector<std::int64_t> expected = previous.qty_milli;
      const auto day = ledger.day(shop, date);
      for (const auto& doc : day->sales) {
        // A sale takes stock out, a return brings it back, and a document of another kind moves
        // nothing. A sale line of 2000 and a return line of 500 for one item leave it 1500 lower.
        const int sign = doc.kind == DocKind::Sale ? -1 : doc.kind == DocKind::Return ? 1 : 0;
        for (const auto& line : doc.lines) expected[static_cast<size_t>(line.item)] += sign * line.qty_milli;
      }
      for (const auto& doc : day->receipts)
        for (const auto& line : doc.lines) expected[static_cast<size_t>(line.item)] += line.qty_milli;
      for (const auto& doc : day->vendor_returns)
        for (const auto& line : doc.lines) expected[static_cast<size_t>(line.item)] -= line.qty_milli;
      // Items not kept in stock may still appear on documents, but the ledger reports 0 for them,
      // so the sums made above are dropped.
      for (size_t i = 0; i < items.size(); ++i)
        if (!is_stock_item(items[i])) expected[i] = 0;
      const StockSnapshot closing = ledger.stock_at(shop, end_of(date));
      EXPECT_EQ(closing.qty_milli, expected) << date;
      // The opening count belongs to the month and must not move as days pass.
      EXPECT_EQ(closing.counted_milli, first_morning.counted_milli);
      previous = closing;
    }
  }
}

TEST_F(StandinStockTest, NoStoreRunsShortInAMonthWithTwoBigDays) {
  server.ledger().set_big_days({"2024-05-04", "2024-05-18"});
  for (int shop = 0; shop < static_cast<int>(server.merchant().stores().size()); ++shop) {
    // Taken at the end of the month, after both big days have drawn on the stock.
    const StockSnapshot stock = server.ledger().stock_at(shop, end_of("2024-05-31"));
    for (size_t i = 0; i < stock.qty_milli.size(); ++i) ASSERT_GE(stock.qty_milli[i], 0) << "store " << shop << " item " << i;
  }
}

class StandinStockEndpointTest : public StandinStockTest {
 protected:
  void SetUp() override {
    // Runs first so that the clock is already fixed when the server starts to answer.
    StandinStockTest::SetUp();
    ASSERT_GT(server.start(), 0);
    token = client.token(kHeadUser, kHeadPassword);
    ASSERT_FALSE(token.empty());
  }
  Reply page(const std::string& store_id, int number, int limit, bool exclude_zero = true) {
    const Params params = {{"storeIds", store_id}, {"stock", exclude_zero ? "true" : "false"},
                           {"page", std::to_string(number)}, {"limit", std::to_string(limit)}};
    return client.get(kStockPath, params, token);
  }
  // Every page as a client that trusts `pages` reads it.
  std::vector<Json> all_records(const std::string& store_id, int limit, bool exclude_zero) {
    std::vector<Json> records;
    for (int number = 1;; ++number) {
      const Json answer = page(store_id, number, limit, exclude_zero).json();
      const auto part = testing::records_of(answer);
      records.insert(records.end(), part.begin(), part.end());
      // When the answer has no "pages" the fallback of 1 ends the loop after the first page, so
      // this helper needs a paging style that sends it.
      if (number >= answer.value("pages", 1)) return records;
    }
  }

  StandinClient client{server};
  std::string token;
};

TEST_F(StandinStockEndpointTest, PagesListTheCarriedStockAndCloseWithTheTotalRecord) {
  const int shop = 3;  // a "直营" store: it keeps the long tail, some of it sold out
  ASSERT_EQ(store(shop).tag, "直营");
  // Taken at the fixture's fixed time, which is also the ledger's clock, so it can be compared
  // with what the endpoint returns.
  const StockSnapshot stock = server.ledger().stock_at(shop, now);
  const auto without_zero = all_records(store(shop).id, 1000, true);
  const auto with_zero = all_records(store(shop).id, 1000, false);
  // The closing total record is included, so at 1000 a page more than 2001 records means at least
  // three pages.
  ASSERT_GT(without_zero.size(), 2001u) << "a big store pages";
  ASSERT_GT(with_zero.size(), without_zero.size());

  for (const auto* records : {&without_zero, &with_zero}) {
    const Json& total = records->back();
    EXPECT_EQ(total["itemCode"], " 合计 ");
    EXPECT_TRUE(total["sortNo"].is_null());
    long long numbered = 0;
    // Leaves out the last record, the total, whose sortNo is null. The numbering runs on across
    // pages: the first record of page 2 has sortNo 1001, not 1.
    for (size_t n = 0; n + 1 < records->size(); ++n) {
      const Json& record = (*records)[n];
      EXPECT_EQ(record["sortNo"], static_cast<long long>(n) + 1);
      EXPECT_EQ(record["storeName"], store(shop).name);
      ++numbered;
    }
    EXPECT_EQ(numbered + 1, static_cast<long long>(records->size()));
  }
  // stock=true leaves out exactly the items the store holds none of.
  long long zero = 0, kept = 0;
  // Counts from the snapshot what each list should hold. Items not kept in stock are in neither
  // list, and the 1 subtracted below is the total record.
  for (size_t i = 0; i < stock.qty_milli.size(); ++i) {
    if (!is_stock_item(server.merchant().items()[i])) continue;
    (stock.qty_milli[i] == 0 ? zero : kept) += 1;
  }
  EXPECT_GT(zero, 0);
  EXPECT_EQ(static_cast<long long>(without_zero.size()) - 1, kept);
  EXPECT_EQ(static_cast<long long>(with_zero.size()) - 1, kept + zero);

  // The joined pages are the store's raw stock, whose text keeps the numbers a double cannot.
  const std::string raw = server.stock_records_text(store(shop).id, true);
  const auto raw_records = Json::parse(raw).get<std::vector<Json>>();
  ASSERT_EQ(raw_records.size(), with_zero.size());
  for (size_t n = 0; n < raw_records.size(); ++n) ASSERT_EQ(raw_records[n], with_zero[n]) << n;
  // These checks search the text because parsing would hide how a number was written.
  EXPECT_NE(raw.find("\"selfNum\":98765432109876"), std::string::npos);
  // A whole quantity keeps its decimal part, as in 5.0 and not 5.
  EXPECT_TRUE(std::regex_search(raw, std::regex(R"("qty":[1-9][0-9]*\.0,)")));
  // At least 15 digits after the point must survive, so the cost may not be rounded on its way
  // into the text.
  EXPECT_TRUE(std::regex_search(raw, std::regex(R"("costAmt":[0-9]+\.[0-9]{15,},)")));
  EXPECT_NE(raw.find("\"gitCostAmt\":0.0"), std::string::npos);
  // Quotes inside a name must appear escaped in the JSON text, hence the backslashes in the raw
  // string.
  EXPECT_NE(raw.find(R"(\"礼盒\")"), std::string::npos);
}

TEST_F(StandinStockEndpointTest, PageAnswersCarryTheirCountsAndAnEmptyPagePastTheEnd) {
  const std::string id = store(1).id;  // a branch without the long tail: one page of 1000
  const Json first = page(id, 1, 1000).json();
  EXPECT_EQ(first["code"], 0);
  EXPECT_EQ(first["pages"], 1);
  EXPECT_EQ(first["current"], 1);
  EXPECT_EQ(first["size"], 1000);
  // total counts the items only, while the list also carries the closing total record, hence the
  // 1. The sum works because everything fits on one page.
  EXPECT_EQ(first["total"].get<size_t>() + 1, first["records"].size());
  const Json past = page(id, 2, 1000).json();
  EXPECT_TRUE(past["records"].empty());

  server.set_paging_style(kStockPath, PagingStyle::TotalOnly);
  const Json total_only = page(id, 1, 100).json();
  EXPECT_FALSE(total_only.contains("pages"));
  EXPECT_EQ(total_only["records"].size(), 100u);
}

TEST_F(StandinStockEndpointTest, FaultsCanHitOneStoreOnly) {
  const std::string failing = store(3).id, expired = store(4).id, empty = store(5).id, healthy = store(6).id;
  // Both conditions must hold: page 1 of this store still succeeds, and so does page 2 of the
  // healthy store.
  server.add_fault(kStockPath, {.kind = FaultKind::FailingPage, .page = 2, .when = {{"storeIds", failing}}});
  server.add_fault(kStockPath, {.kind = FaultKind::BusinessError, .code = 401, .msg = "登录已过期", .when = {{"storeIds", expired}}});
  server.add_fault(kStockPath, {.kind = FaultKind::EmptyList, .when = {{"storeIds", empty}}});

  EXPECT_EQ(page(failing, 1, 1000).status, 200);
  EXPECT_EQ(page(failing, 2, 1000).status, 500);
  EXPECT_EQ(page(failing, 2, 1000).status, 500) << "every time";
  const Json refused = page(expired, 1, 1000).json();
  // This 401 is the code in the body, set by the business error, and not the HTTP status.
  EXPECT_EQ(refused["code"], 401);
  EXPECT_FALSE(refused.contains("records"));
  const Json nothing = page(empty, 1, 1000).json();
  EXPECT_EQ(nothing["code"], 0);
  EXPECT_TRUE(nothing["records"].empty());
  EXPECT_EQ(page(healthy, 2, 1000).status, 200);

  // The same switch over the admin route.
  server.clear_faults();
  // The store id is pasted into the JSON text as it is, so it must not contain characters that
  // need escaping.
  const Reply set = client.post("/__standin/faults",
                                R"({"path":"/api/stockController/page","kind":"empty_list","when":{"storeIds":")" +
                                    healthy + R"("}})");
  EXPECT_EQ(set.status, 200) << set.body;
  EXPECT_TRUE(page(healthy, 1, 1000).json()["records"].empty());
  EXPECT_FALSE(page(empty, 1, 1000).json()["records"].empty());
}

}  // namespace
}  // namespace tabrix::standin
