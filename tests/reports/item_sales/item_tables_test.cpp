// Storing days, the vendor register, monthly summaries and their clears, the aggregation.
#include <gtest/gtest.h>

#include "item_db_fixture.h"
#include "reports/item_sales/item_sales_tables.h"
#include "reports/shared/vendor_register.h"
#include "reports/shared/record_fields.h"
#include "store/number_format.h"

namespace tabrix::reports::item_sales {
namespace {

using store::Decimal;
using testing::ItemDatabaseTest;

// Builds one raw record as the service would send it. The cost is fixed at 1.10 whatever the
// quantity, so the expected cost in the tests below is 1.10 times the number of stored records.
// The price is a Json so that a test can pass a number, a numeric text or a bad text.
Json record(const std::string& id, const std::string& code, const std::string& name, Json sales_price,
            Json sales_qty = 1, const std::string& vendor = "") {
  return Json{{"itemId", id},          {"itemCode", code}, {"itemName", name},   {"salesPrice", std::move(sales_price)},
              {"salesQty", std::move(sales_qty)}, {"costPrice", "1.10"}, {"vendorName", vendor},
              {"categoryName", "饮料"}, {"retailPrice", nullptr}};
}

class ItemTablesTest : public ItemDatabaseTest {
 protected:
  // Each call makes a new object on the same database, so what one call stores is seen by the next
  // only through the tables.
  ItemSalesTables tables() { return ItemSalesTables(*db_); }
  long long count(const std::string& sql, const std::vector<store::DbValue>& params = {}) {
    return db_->query_value(sql, params).as_integer();
  }
};

TEST_F(ItemTablesTest, StoringADayKeepsStorableRecordsAndTheLaterDuplicate) {
  const std::vector<Json> answer = {
      record("A1", "6901", "可乐", 3.5, 1, "  华润供应  "),
      record("", "", "开价商品", 9),                 // neither id nor code: dropped
      record("", "2001", "", "4.20"),                // code only, named by its code
      record("A1", "6901", "可乐（新）", "7.25", 2),  // same item again: the later one wins
      Json{{"itemName", "小计"}, {"itemId", "X"}, {"salesPrice", 100}, {"vendorName", "小计供应商"}},
  };
  // Five records go in and two rows come out: the keyless one and the subtotal are dropped, and
  // the two A1 records share one key.
  tables().upsert_item_daily_records("S1", "一号店", "2024-05-03", answer);

  const auto rows = db_->query(
      "SELECT item_id, item_code, item_name, sales_price, sales_qty, vendor_name, download_flag FROM item_sales_daily "
      "ORDER BY item_code");
  ASSERT_EQ(rows.size(), 2u);
  // Codes sort as text and "2001" comes before "6901", so the record without an id is row 0.
  EXPECT_EQ(rows[0]["item_id"].as_text(), "");
  EXPECT_EQ(rows[0]["item_name"].as_text(), "2001");
  // The price came as the text "4.20" and is stored as a number.
  EXPECT_EQ(rows[0]["sales_price"].as_real(), 4.2);
  EXPECT_EQ(rows[1]["item_name"].as_text(), "可乐（新）");
  EXPECT_EQ(rows[1]["sales_price"].as_real(), 7.25);
  EXPECT_EQ(rows[1]["sales_qty"].as_real(), 2);
  EXPECT_EQ(rows[1]["download_flag"].as_text(), "daily");
  // Every record's vendor is registered, trimmed, the skipped ones included.
  EXPECT_EQ(VendorRegister(*db_).get_all_vendors(), (std::vector<std::string>{"华润供应", "小计供应商"}));
}

TEST_F(ItemTablesTest, AnEmptyOrBadAnswerLeavesTheEarlierRowsOfTheDay) {
  tables().upsert_item_daily_records("S1", "一号店", "2024-05-03", {record("A1", "6901", "可乐", 3.5)});

  // An empty answer, and below it one that holds only a subtotal line, leave nothing to store.
  // Neither may be taken as a day without sales, which would lose the row stored above.
  tables().upsert_item_daily_records("S1", "一号店", "2024-05-03", {});
  tables().upsert_item_daily_records("S1", "一号店", "2024-05-03", {Json{{"itemName", "小计"}}});
  EXPECT_EQ(count("SELECT COUNT(*) FROM item_sales_daily"), 1);

  // A figure that is no number stops the whole day before anything is written.
  const std::vector<Json> bad = {record("B1", "7001", "雪碧", 2, 1, "新供应商"), record("B2", "7002", "芬达", "abc")};
  EXPECT_THROW(tables().upsert_item_daily_records("S1", "一号店", "2024-05-03", bad), BadNumberField);
  EXPECT_EQ(count("SELECT COUNT(*) FROM item_sales_daily WHERE item_id = 'A1'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM item_sales_daily"), 1);
  // The A1 record had an empty vendor name, which is not registered, so the list is empty unless
  // the failed call wrote its vendor.
  EXPECT_TRUE(VendorRegister(*db_).get_all_vendors().empty());
}

TEST_F(ItemTablesTest, VendorRegisterOnlyGrowsAndStampsUpdates) {
  VendorRegister vendors(*db_);
  // The register takes several names in one call. Adding a known name again below must not create
  // a second row or change its creation time, and an empty list changes nothing.
  vendors._upsert_vendors({"乙", "甲"});
  const auto created = db_->query_value("SELECT created_at FROM vendors WHERE vendor_name = '甲'").as_text();
  vendors._upsert_vendors({"甲"});
  vendors._upsert_vendors({});
  EXPECT_EQ(vendors.get_all_vendors(), (std::vector<std::string>{"乙", "甲"}));
  EXPECT_EQ(db_->query_value("SELECT created_at FROM vendors WHERE vendor_name = '甲'").as_text(), created);
  EXPECT_EQ(created.size(), 19u);  // YYYY-MM-DDTHH:MM:SS
  EXPECT_EQ(created[10], 'T');
}

TEST(ItemMonthKeys, CoverEveryMonthOfTheRange) {
  // The start day is later in its month than the end day. Stepping whole months from 15 November
  // reaches 15 February, which is past 1 February, so comparing full dates would lose the last
  // month.
  EXPECT_EQ(_month_keys_between("2024-11-15", "2025-02-01"),
            (std::vector<std::string>{"2024-11", "2024-12", "2025-01", "2025-02"}));
  // Only the months are compared, so a reversed range inside one month still gives that month,
  // while the range below, reversed across a month boundary, gives none.
  EXPECT_EQ(_month_keys_between("2024-03-31", "2024-03-01"), (std::vector<std::string>{"2024-03"}));
  EXPECT_TRUE(_month_keys_between("2024-04-01", "2024-03-31").empty());
}

// Day markers are cleared by exact date but summaries by whole month, since a summary is out of
// date as soon as one of its days is to be fetched again.
TEST_F(ItemTablesTest, ForcedRangeClearsMarkersAndTheMonthsItTouches) {
  auto t = tables();
  for (const char* store : {"A", "B", "C"}) {
    // Three stores with four months each give 12 summary rows, from which the counts below are
    // taken.
    for (const char* month : {"2024-02", "2024-03", "2024-04", "2024-05"}) {
      db_->execute("INSERT INTO item_sales_monthly (store_id, month_key, item_id, item_code) VALUES (?, ?, 'i', 'c')",
                   {store, month});
    }
    t.mark_item_day_downloaded(store, "店", "2024-03-09");
    t.mark_item_day_downloaded(store, "店", "2024-03-10");
  }
  // The store list is used here in place of the single store. The range touches March and April
  // only in part, yet both summaries go, which leaves 2 of 4 for A and for B.
  t.clear_item_downloaded_dates("", "2024-03-10", "2024-04-05", {"A", "B"});
  // The day before the range keeps its marker although the summary of its month is gone.
  EXPECT_TRUE(t.is_item_day_downloaded("A", "2024-03-09"));
  EXPECT_FALSE(t.is_item_day_downloaded("A", "2024-03-10"));
  EXPECT_FALSE(t.is_item_day_downloaded("B", "2024-03-10"));
  EXPECT_TRUE(t.is_item_day_downloaded("C", "2024-03-10"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM item_sales_monthly WHERE store_id IN ('A', 'B')"), 4);  // 02 and 05 stay
  EXPECT_EQ(count("SELECT COUNT(*) FROM item_sales_monthly WHERE store_id = 'C'"), 4);

  // The same call with a single store and no list: C loses February and keeps 3 of its 4 months.
  t.clear_item_downloaded_dates("C", "2024-02-01", "2024-02-29");
  EXPECT_EQ(count("SELECT COUNT(*) FROM item_sales_monthly WHERE store_id = 'C'"), 3);
  // An empty store name must not mean all stores. The 4 rows of A and B and the 3 of C remain, May
  // included.
  t.clear_item_sales_monthly("", {}, {"2024-05"});  // no store: nothing happens
  EXPECT_EQ(count("SELECT COUNT(*) FROM item_sales_monthly"), 7);
}

class ItemAggregationTest : public ItemTablesTest {
 protected:
  // The base set-up runs first because it provides the database. Store A sells item 1 on the first
  // and last day of February and item 2 once; store B sells item 1 once. The vendor is written
  // with blanks in A and without them in B, so the filter tests cover both spellings.
  void SetUp() override {
    ItemTablesTest::SetUp();
    auto t = tables();
    t.upsert_item_daily_records("A", "甲店", "2024-02-01",
                                {record("1", "10", "面包", "0.10", 1, " 好利来 "), record("2", "9", "牛奶", 5, 2)});
    t.upsert_item_daily_records("A", "甲店", "2024-02-29", {record("1", "10", "面包", "0.20", 1, " 好利来 ")});
    t.upsert_item_daily_records("B", "乙店", "2024-02-10", {record("1", "10", "面包", 1, 3, "好利来")});
  }
};

TEST_F(ItemAggregationTest, SumsExactlyAndAveragesByQuantity) {
  const auto rows = tables().get_aggregated_item_sales("A", "2024-02-01", "2024-02-29");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].item_name, "牛奶");  // received total descending
  // 0.10 + 0.20 must be exactly 0.3, while the same sum in binary floating point is slightly more,
  // so this fails if the sums are not kept in decimals.
  EXPECT_EQ(rows[1].total_sales_price, *Decimal::parse("0.3"));
  // Two stored records at 1.10 each. With a quantity of 2 the averages below are 2.2 / 2 = 1.1 and
  // 0.3 / 2 = 0.15.
  EXPECT_EQ(rows[1].total_cost_price, *Decimal::parse("2.2"));
  EXPECT_EQ(store::_format_number(*rows[1].avg_purchase_price), "1.1");
  EXPECT_EQ(store::_format_number(*rows[1].avg_retail_price), "0.15");
}

// The summaries are still written for files that rely on them, but they never answer: a
// summary keeps rounded averages, and several stores' summaries could only be averaged again.
TEST_F(ItemAggregationTest, WholeMonthsAreAnsweredFromTheDailyFiguresNotTheSummaries) {
  auto t = tables();
  for (const std::string store : {"A", "B"}) {
    t.upsert_item_monthly_records(store, "店", "2024-02", t.get_aggregated_item_sales(store, "2024-02-01", "2024-02-29"));
  }
  db_->execute("UPDATE item_sales_monthly SET sales_price = 1000");  // would show if a summary answered

  // Item 2 was sold in A only and stays at 5. Item 1 adds up to 0.10 + 0.20 + 1 = 1.3 over both
  // stores.
  const auto both = t.get_aggregated_item_sales("", "2024-02-01", "2024-02-29", {"A", "B"});
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].total_sales_price, Decimal(5));
  EXPECT_EQ(both[1].total_sales_price, *Decimal::parse("1.3"));
  EXPECT_EQ(t.get_aggregated_item_sales("A", "2024-02-01", "2024-02-29")[0].total_sales_price, Decimal(5));
}

TEST_F(ItemAggregationTest, FiltersMatchWholeCodesAndVendorsWithoutTheirBlanks) {
  auto t = tables();
  const auto by_vendor = t.get_aggregated_item_sales("", "2024-02-01", "2024-02-29", {"A", "B"}, {}, "好利来");
  ASSERT_EQ(by_vendor.size(), 1u);
  EXPECT_EQ(by_vendor[0].total_sales_price, *Decimal::parse("1.3"));
  // The quantities are 1 + 1 from A and 3 from B, so the rows with blanks around the vendor name
  // were counted too.
  EXPECT_EQ(by_vendor[0].total_sales_qty, Decimal(5));

  EXPECT_EQ(t.get_aggregated_item_sales("A", "2024-02-01", "2024-02-29", {}, "9").size(), 1u);
  // "1" is the beginning of code "10" and also the id of that item, so the empty result shows that
  // the filter neither matches parts of a code nor looks at the id.
  EXPECT_TRUE(t.get_aggregated_item_sales("A", "2024-02-01", "2024-02-29", {}, "1").empty());
  EXPECT_TRUE(t.get_aggregated_item_sales("A", "2024-02-01", "2024-02-29", {}, {}, "好利").empty());
}

// The summary keeps one vendor per item (the largest name): a vendor filter on a whole
// month must still count each vendor's own sales only, before and after a summary exists.
TEST_F(ItemTablesTest, VendorFilterOnAWholeMonthCountsOnlyThatVendorsSales) {
  auto t = tables();
  // One item is sold for 1, 3 and 5 under changing vendors and stores. Each combination of these
  // amounts has its own sum, so a wrong selection shows in the figure.
  t.upsert_item_daily_records("A", "甲店", "2024-03-01", {record("1", "10", "面包", 1, 1, "B供")});
  t.upsert_item_daily_records("A", "甲店", "2024-03-02", {record("1", "10", "面包", 3, 3, "A供")});
  t.upsert_item_daily_records("B", "乙店", "2024-03-05", {record("1", "10", "面包", 5, 5, "A供")});
  const auto sales_of = [&](const std::vector<std::string>& stores, const std::string& vendor) {
    const auto rows = t.get_aggregated_item_sales("", "2024-03-01", "2024-03-31", stores, {}, vendor);
    // There is one item, so the first row holds the whole answer. "none" keeps a missing row apart
    // from an amount of zero.
    return rows.empty() ? std::string("none") : rows[0].total_sales_price.to_plain_string();
  };
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"A"}, "A供"}, {{"A"}, "B供"}, {{"A", "B"}, "A供"}, {{"A", "B"}, "B供"}, {{"B"}, "B供"}};
  std::vector<std::string> from_daily_rows;
  for (const auto& [stores, vendor] : cases) from_daily_rows.push_back(sales_of(stores, vendor));
  // In the order of the cases: 3 in A, 1 in A, 3 + 5 = 8 over both stores, 1 over both, and no
  // sale of that vendor in B.
  EXPECT_EQ(from_daily_rows, (std::vector<std::string>{"3", "1", "8", "1", "none"}));

  for (const std::string store : {"A", "B"}) {
    // The summary of store A now holds 1 + 3 = 4 for the item under a single vendor. An answer
    // taken from it would give 4 or nothing where the daily rows give 3 and 1.
    t.upsert_item_monthly_records(store, "店", "2024-03", t.get_aggregated_item_sales(store, "2024-03-01", "2024-03-31"));
  }
  ASSERT_EQ(count("SELECT COUNT(*) FROM item_sales_monthly WHERE month_key = '2024-03'"), 2);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(sales_of(cases[i].first, cases[i].second), from_daily_rows[i]) << cases[i].second;
  }
}

TEST_F(ItemTablesTest, MonthlySaveMergesRowsOfOneItemAndSkipsTotalAndKeyless) {
  ItemAggregateRow first;
  first.item_id = "1";
  first.item_code = "10";
  first.item_name = "面包";
  first.total_sales_qty = Decimal(2);
  first.total_sales_price = Decimal(4);
  first.total_cost_price = Decimal(2);
  first.avg_sales_price_percent = Decimal(10);
  // The copy keeps id and code, so both rows fall on the same key and have to be merged when
  // saved.
  ItemAggregateRow second = first;
  second.item_name = "面包2";
  second.total_sales_price = Decimal(8);
  second.avg_sales_price_percent = Decimal(30);
  ItemAggregateRow total = first;
  // This row has a valid key, so only its name can mark it as the total. If it were saved, its
  // amount would be added to the item's.
  total.item_name = "总计";
  ItemAggregateRow keyless;
  keyless.item_name = "无码";

  tables().upsert_item_monthly_records("A", "甲店", "2024-02", {first, second, total, keyless});
  const auto rows = db_->query("SELECT * FROM item_sales_monthly");
  ASSERT_EQ(rows.size(), 1u);
  // The merged row keeps the name of the first row.
  EXPECT_EQ(rows[0]["item_name"].as_text(), "面包");
  EXPECT_EQ(rows[0]["sales_price"].as_real(), 12);
  EXPECT_EQ(rows[0]["retail_price"].as_real(), 3);  // 12 / 4
  // The percentages are averaged plainly, (10 + 30) / 2 = 20, and not weighted by the amounts 4
  // and 8, while the retail price above is the summed amount over the summed quantity.
  EXPECT_EQ(rows[0]["sales_price_percent"].as_real(), 20);
  EXPECT_EQ(rows[0]["download_flag"].as_text(), "monthly");

  tables().upsert_item_monthly_records("A", "甲店", "2024-02", {total});  // nothing left: untouched
  EXPECT_EQ(count("SELECT COUNT(*) FROM item_sales_monthly"), 1);
}

}  // namespace
}  // namespace tabrix::reports::item_sales
