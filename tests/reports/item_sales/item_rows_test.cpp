// Report rows, the total row, display order, numbering across pages and the CSV file.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "item_db_fixture.h"
#include "reports/item_sales/item_report_rows.h"
#include "store/csv_writer.h"

namespace tabrix::reports::item_sales {
namespace {

using store::Decimal;
using store::ReportRow;

// Builds an aggregate row with only the figures these tests need; the rest keep their defaults.
// The average price is derived by division, so sales_qty must not be zero.
ItemAggregateRow item(const std::string& id, const std::string& code, const char* sales_qty, const char* amount) {
  ItemAggregateRow row;
  row.item_id = id;
  row.item_code = code;
  row.item_name = "商品" + id;
  row.total_sales_qty = *Decimal::parse(sales_qty);
  row.total_sales_price = *Decimal::parse(amount);
  row.avg_retail_price = row.total_sales_price / row.total_sales_qty;
  return row;
}

TEST(ItemReportRows, FiguresAreRoundedOnlyForDisplayAndTheTotalAddsWhatIsShown) {
  // At no places 2.675 shows as 3 and each 1.4 as 1. The second item has a zero amount, so the
  // total amount stays 3.
  const auto rows = _convert_rows_to_enriched({item("1", "a", "1.4", "2.675"), item("2", "b", "1.4", "0")}, 0);
  ASSERT_EQ(rows[0].headings(), item_report_headings());
  EXPECT_EQ(rows[0].get("序号"), "1");
  EXPECT_EQ(rows[0].get("销售数量"), "1");
  EXPECT_EQ(rows[0].get("实收总额"), "3");
  EXPECT_EQ(rows[0].get("连带率"), "0");  // absent average shows 0
  // The total is built from the converted rows, not the aggregates, which is why it can only add
  // the rounded figures.
  const auto total = _build_total_row(rows, 0);
  ASSERT_TRUE(total);
  EXPECT_EQ(total->get("商品名称"), "总计");
  EXPECT_EQ(total->get("序号"), "");
  EXPECT_EQ(total->get("销售数量"), "2");  // 1 + 1 as shown, not 2.8 rounded
  EXPECT_EQ(total->get("实收占比%"), "100");
  // An average cannot be added up, so its cell in the total row stays blank.
  EXPECT_EQ(total->get("销售平均价"), "");

  const auto places2 = _convert_rows_to_enriched({item("1", "a", "3", "2.675")}, 2);
  // The decimal type holds 2.675 exactly, so it rounds to 2.68. A binary double lies slightly
  // below that value and would give 2.67.
  EXPECT_EQ(places2[0].get("实收总额"), "2.68");
  EXPECT_EQ(places2[0].get("销售平均价"), "0.89");
  // Without a number of places the quotient 2.675 / 3 is shown at the decimal type's full
  // precision, its last digit rounded up to 7.
  EXPECT_EQ(_convert_rows_to_enriched({item("1", "a", "3", "2.675")}, std::nullopt)[0].get("销售平均价"),
            "0.8916666666666666666666666667");

  // When all amounts are zero the share shows 0 instead of 100, as there is nothing to take a
  // share of.
  EXPECT_EQ(_build_total_row(_convert_rows_to_enriched({item("1", "a", "1", "0")}, 2), 2)->get("实收占比%"), "0");
  EXPECT_FALSE(_build_total_row({}, 2));
}

// Adds items in descending order and puts the total first, so the sort has to move both. Each item
// sells 1 for 1, making the total equal the item count. Needs at least one item, since without
// rows there is no total to dereference.
std::vector<ReportRow> display_rows(int items) {
  std::vector<ItemAggregateRow> aggregate;
  for (int i = items; i >= 1; --i) aggregate.push_back(item(std::to_string(i), std::to_string(i), "1", "1"));
  auto rows = _convert_rows_to_enriched(aggregate, 2);
  rows.insert(rows.begin(), *_build_total_row(rows, 2));
  return sort_item_rows_for_display(rows);
}

TEST(ItemReportRows, DisplayOrderComparesCodesAsTextWithTheTotalLast) {
  // As text the ten codes run 1, 10, 2 up to 9, which puts "9" at index 9 and the total at index
  // 10.
  auto rows = display_rows(10);
  ASSERT_EQ(rows.size(), 11u);
  EXPECT_EQ(rows[0].get("商品条码"), "1");
  EXPECT_EQ(rows[1].get("商品条码"), "10");  // "10" before "9"
  EXPECT_EQ(rows[9].get("商品条码"), "9");
  EXPECT_TRUE(is_item_total_row(rows[10]));
}

TEST(ItemReportRows, NumberedPagesRunOnAcrossPagesAndEndWithTheTotal) {
  const auto rows = display_rows(120);
  // Offset 100 with a page size of 50 leaves items 101 to 120, so the page has 20 items and the
  // total. That total still covers all 120 items, not just the 20 shown.
  const auto page3 = numbered_item_rows(rows, 100, 50);
  ASSERT_EQ(page3.size(), 21u);
  EXPECT_EQ(page3.front().get("序号"), "101");
  EXPECT_EQ(page3[19].get("序号"), "120");
  EXPECT_TRUE(is_item_total_row(page3.back()));
  EXPECT_EQ(page3.back().get("序号"), "");
  EXPECT_EQ(page3.back().get("销售数量"), "120");
  EXPECT_EQ(numbered_item_rows(rows, 0, rows.size()).size(), 121u);
  // Item 1 was converted last of 120, so a "1" here is its id and not its position.
  EXPECT_EQ(rows[0].get("序号"), rows[0].get("商品条码"));  // copies: the rows shown keep their ids
}

TEST(ItemReportRows, CsvFileIsGb18030WithHeadingsAndCrLf) {
  const tabrix::testing::TempDir dir;
  ReportRow row = _convert_rows_to_enriched({item("1", "69,01", "2", "3.5")}, 2)[0];
  // A comma in the code and quotes in the name force both fields to be quoted, with inner quotes
  // doubled. The price 1.75 is 3.5 / 2, and fields never set come out as 0 or blank.
  row.set("商品名称", "可乐\"大\"");
  store::write_csv_file(dir / "out.csv", item_report_headings(), {row});
  std::ifstream in(dir / "out.csv", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string expected_utf8 =
      "序号,商品名称,商品条码,货号,类别,单位,供应商,品牌,连带率,销售数量,销售平均价,成本总额,实收总额,扣率金额,"
      "实收占比%,总利润,平均折扣率,订单渠道,成本平均价\r\n"
      "1,\"可乐\"\"大\"\"\",\"69,01\",,,,,,0,2,1.75,0,3.5,0,0,0,0,,0\r\n";
  EXPECT_EQ(bytes.str(), store::encode_csv(expected_utf8, store::CsvEncoding::Gb18030));
  EXPECT_EQ(bytes.str().substr(0, 4), "\xd0\xf2\xba\xc5");  // 序号 in GB 18030, no byte-order mark
}

}  // namespace
}  // namespace tabrix::reports::item_sales
