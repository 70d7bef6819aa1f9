// Storing an item flow day, the rebuild of older tables, the aggregation, its totals and filters.
#include <gtest/gtest.h>

#include "purchasing_fixture.h"
#include "reports/item_flow/item_flow_data_service.h"
#include "reports/item_flow/item_flow_schema.h"
#include "reports/item_flow/item_flow_tables.h"
#include "reports/shared/record_fields.h"

namespace tabrix::reports::item_flow {
namespace {

using testing::PurchasingDatabaseTest;

// Figures are passed as Json so that a test can give a number, a numeric text or a bad text such
// as "x". The item number is "A" plus the code, which the search test uses. Colour, size and
// profit are left out unless a test sets them.
Json item(const std::string& code, const std::string& name, Json qty, Json cost, Json total = 0,
          const std::string& vendor = "甲供应") {
  return Json{{"itemCode", code},        {"itemName", name},        {"selfNum", "A" + code},
              {"specification", "500ml"}, {"cateName", "饮料"},       {"vendorName", vendor},
              {"realTransQty", std::move(qty)}, {"unitName", "个"},   {"costAmt", std::move(cost)},
              {"totalAmt", std::move(total)}, {"avgPrice", 2},      {"costPrice", 1}};
}

class FlowTablesTest : public PurchasingDatabaseTest {
 protected:
  // A new object for each call is enough, because what the tests store and read back lives in the
  // database.
  ItemFlowTables tables() { return ItemFlowTables(*db_); }
  // Covers the whole of May 2024 without further filters. The default is the order type under
  // which an empty one is stored.
  FlowFilter range(const std::string& order_type = "CInReturn") { return {"2024-05-01", "2024-05-31", order_type, {}, {}, {}}; }
};

TEST_F(FlowTablesTest, StoringADayKeepsEveryVariantAndNameUnderItsOrderType) {
  // The trailing space must be gone when the colour is read back, or "红 " and "红" would count as
  // two variants.
  Json red = item("690", "可乐", 2, 4);
  red["color"] = "红 ";
  Json zero = item("690", "可乐", 3, 6);
  zero["color"] = 0;   // a number: its text
  zero["size"] = nullptr;
  // Seven entries go in and four rows stay: the two colours of 690, its second name, and 691 once.
  // The two entries without an item code, one empty and one null, are not stored, so the 99 of the
  // 合计 line is never counted.
  tables().upsert_item_flow_records(
      "S1", "一号店", "2024-05-03", "",
      {red, zero, item("690", "可乐（新包装）", 1, 2),    // one code under two names: two rows
       item("", "", 9, 9), Json{{"itemCode", nullptr}, {"itemName", "合计"}, {"realTransQty", 99}},
       item("691", "雪碧", 1, 1), item("691", "雪碧", 5, 5)});  // the same key again: the later wins
  // Same store, day and item under another order type: this adds a fifth row and leaves the four
  // above alone.
  tables().upsert_item_flow_records("S1", "一号店", "2024-05-03", "CIn", {item("690", "可乐", 7, 7)});

  // "CIn" sorts before the longer "CInReturn", and id then follows the order of storing, so the
  // indexes below are fixed.
  const auto rows = db_->query(
      "SELECT order_type, item_name, color, size, real_trans_qty FROM item_flow_daily ORDER BY order_type, id");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0]["order_type"].as_text(), "CIn");
  EXPECT_EQ(rows[1]["order_type"].as_text(), "CInReturn");  // an empty order type
  EXPECT_EQ(rows[1]["color"].as_text(), "红");
  EXPECT_EQ(rows[2]["color"].as_text(), "0");
  EXPECT_EQ(rows[2]["size"].as_text(), "");
  EXPECT_EQ(rows[3]["item_name"].as_text(), "可乐（新包装）");
  EXPECT_EQ(rows[4]["real_trans_qty"].as_real(), 5);

  // A new download of one order type replaces only that type's rows; a bad figure writes nothing.
  tables().upsert_item_flow_records("S1", "一号店", "2024-05-03", "CInReturn", {item("692", "芬达", 1, 1)});
  // The four CInReturn rows gave way to the one for 692; the other row is the CIn one.
  EXPECT_EQ(db_->query_value("SELECT COUNT(*) FROM item_flow_daily").as_integer(), 2);
  EXPECT_THROW(tables().upsert_item_flow_records("S1", "一号店", "2024-05-03", "CIn", {item("690", "可乐", "x", 1)}),
               BadNumberField);
  // Still the 7 stored earlier: the failed call neither removed the old row nor left a new one.
  EXPECT_EQ(db_->query_value("SELECT real_trans_qty FROM item_flow_daily WHERE order_type = 'CIn'").as_real(), 7);
}

TEST_F(FlowTablesTest, AggregationMergesVariantsWeighsPricesAndFilters) {
  Json small = item("690", "可乐", 2, "2.2", 5);
  small["avgPrice"] = 2.5;
  small["color"] = "红";
  small["profit"] = 2.8;
  Json large = item("690", "可乐", 3, "3.3", 9);
  large["avgPrice"] = 3;
  large["color"] = "蓝";
  large["profit"] = 5.7;
  // The third item carries % and _ in its code and name, the two wildcards of SQL LIKE, for the
  // searches below.
  tables().upsert_item_flow_records("S1", "一号店", "2024-05-01", "CIn", {small, large, item("7%_1", "百分_号", 1, 1)});
  // The highest cost but no sales amount: it must come first in the order, and its profit rate
  // must not divide by zero.
  Json free = item("800", "赠品", 1, 10, 0);
  tables().upsert_item_flow_records("S1", "一号店", "2024-05-02", "CIn", {free});

  const auto rows = tables().get_item_flow_records(range("CIn"));
  // Four stored rows become three, as red and blue cola merge into one.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["item_name"], "赠品");  // summed cost descending
  EXPECT_EQ(rows[0]["profit_rate"], 0);      // no amount: 0
  const Json& cola = rows[1];
  EXPECT_EQ(cola["real_trans_qty"], 5);
  // Comparing the printed number is stricter than a tolerance: a remainder of binary arithmetic in
  // the last digits would show up in the text.
  EXPECT_EQ(cola["cost_amt"].dump(), "5.5");
  EXPECT_EQ(cola["avg_price"].dump(), "2.8");                // (2.5×2 + 3×3) ÷ 5
  EXPECT_EQ(cola["profit_rate"].dump(), "60.7143");          // 8.5 ÷ 14 × 100, 4 places
  EXPECT_TRUE(tables().get_item_flow_records(range("CInReturn")).empty());

  // The item search is literal over code, name and item number; ASCII letters ignore case.
  auto search = [&](const std::string& text) {
    FlowFilter filter = range("CIn");
    filter.item_search = text;
    return tables().get_item_flow_records(filter).size();
  };
  // As a wildcard, either character would match all three items; taken literally, each finds just
  // the one that contains it.
  EXPECT_EQ(search("%"), 1u);
  EXPECT_EQ(search("_"), 1u);
  EXPECT_EQ(search("a69"), 1u);  // self_num "A690"
  EXPECT_EQ(search("可"), 1u);
  EXPECT_EQ(search("无此商品"), 0u);

  const Json totals = tables().get_item_flow_summary(range("CIn"));
  // 10 + 5.5 + 1 over the three items.
  EXPECT_EQ(totals["ttl_cost_amt"].dump(), "16.5");
  // Worked out from the sums, not from the items' rates: 8.5 ÷ 14 again, because the other two
  // items add neither profit nor amount. Averaging the three rates would give about 20.24.
  EXPECT_EQ(totals["ttl_profit_rate"].dump(), "60.7143");
  const Json none = tables().get_item_flow_summary(range("COut"));
  // With no matching rows the sum stays null while the rate is 0, so a reader of the totals has to
  // handle both.
  EXPECT_TRUE(none["ttl_cost_amt"].is_null());
  EXPECT_EQ(none["ttl_profit_rate"], 0);
  // Four stored rows share this vendor, and the list names it once.
  EXPECT_EQ(tables().get_item_flow_vendor_names(range("CIn")), (std::vector<std::string>{"甲供应"}));
}

TEST_F(FlowTablesTest, AnOlderTableIsRebuiltByColumnNameKeepingEveryRowAndId) {
  // Closes the fixture's connection before the file is changed through another. The block below
  // ends for the same reason: the older connection must be closed when the file is opened again.
  db_.reset();
  {
    // The older layout: colour and size appended last, a key without the item name.
    store::DatabaseManager old(path());
    // The file may already hold the current table, and the CREATE below would then fail.
    old.execute_script("DROP TABLE IF EXISTS item_flow_daily");
    // With colour and size at the end, a copy by position instead of by name would put values into
    // the wrong columns.
    old.execute_script(
        "CREATE TABLE item_flow_daily (id INTEGER PRIMARY KEY AUTOINCREMENT, store_id TEXT NOT NULL, store_name TEXT, "
        "download_date TEXT NOT NULL, order_type TEXT NOT NULL DEFAULT 'CInReturn', item_code TEXT NOT NULL DEFAULT '', "
        "item_name TEXT, self_num TEXT NOT NULL DEFAULT '', specification TEXT, cate_name TEXT, "
        "vendor_name TEXT NOT NULL DEFAULT '', real_trans_qty REAL DEFAULT 0, unit_name TEXT, avg_price REAL DEFAULT 0, "
        "cost_price REAL DEFAULT 0, cost_amt REAL DEFAULT 0, total_amt REAL DEFAULT 0, profit REAL DEFAULT 0, "
        "profit_rate REAL DEFAULT 0, un_tax_cost_amt REAL DEFAULT 0, cost_tax_amt REAL DEFAULT 0, "
        "color TEXT NOT NULL DEFAULT '', size TEXT NOT NULL DEFAULT '', "
        "UNIQUE (store_id, download_date, order_type, item_code, self_num, vendor_name, specification, color, size))");
    // Ids 7 and 9 leave a gap, so renumbered rows would be noticed. Each row has a NULL in a
    // different column of the new key, and order_type takes its default.
    old.execute_script(
        "INSERT INTO item_flow_daily (id, store_id, store_name, download_date, item_code, item_name, specification, "
        "vendor_name, real_trans_qty, unit_name, cost_amt, color, size) VALUES "
        "(7, 'S1', '一号店', '2024-05-03', '690', '可乐', NULL, '甲供应', 12.5, '个', 30.25, '红', 'L'),"
        "(9, 'S1', '一号店', '2024-05-03', '691', NULL, '1L', '乙供应', 3, '瓶', 6, '', '')");
  }
  // Opening the file is what runs the rebuild; the test makes no separate call for it.
  db_ = open_report_database(path());

  EXPECT_TRUE(db_->_item_sales_table_has_unique(
      "item_flow_daily",
      "UNIQUE(store_id,download_date,order_type,item_code,self_num,vendor_name,item_name,specification,color,size)"));
  const auto rows = db_->query(
      "SELECT id, item_name, specification, vendor_name, color, size, real_trans_qty, unit_name, cost_amt "
      "FROM item_flow_daily ORDER BY id");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["id"].as_integer(), 7);
  EXPECT_EQ(rows[0]["color"].as_text(), "红");
  EXPECT_EQ(rows[0]["size"].as_text(), "L");
  EXPECT_EQ(rows[0]["real_trans_qty"].as_real(), 12.5);
  EXPECT_EQ(rows[0]["unit_name"].as_text(), "个");
  EXPECT_EQ(rows[0]["cost_amt"].as_real(), 30.25);
  // The empty text matters because SQLite's UNIQUE treats NULLs as different from each other: two
  // otherwise equal rows with a NULL in the key would both be accepted.
  EXPECT_EQ(rows[0]["specification"], store::DbValue(""));  // NULL in a key column becomes ''
  EXPECT_EQ(rows[1]["id"].as_integer(), 9);
  EXPECT_EQ(rows[1]["item_name"], store::DbValue(""));
  EXPECT_EQ(rows[1]["vendor_name"].as_text(), "乙供应");
  // The date index is back; the key needs no index of its own beside the table's UNIQUE clause.
  EXPECT_FALSE(db_->query("SELECT 1 FROM sqlite_master WHERE name = 'idx_item_flow_daily_date'").empty());
  // Two items sharing the codes but not the name now stay apart.
  ItemFlowTables(*db_).upsert_item_flow_records("S1", "一号店", "2024-05-04", "CInReturn",
                                                {item("690", "可乐", 1, 1), item("690", "可乐（新）", 1, 1)});
  // Limited to the new day, so the two rebuilt rows are not counted. Under the older key both
  // entries would have been one row, since they differ in the name alone.
  EXPECT_EQ(db_->query_value("SELECT COUNT(*) FROM item_flow_daily WHERE download_date = '2024-05-04'").as_integer(), 2);
}

}  // namespace
}  // namespace tabrix::reports::item_flow
