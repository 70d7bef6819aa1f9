/*
 * Checks how report rows become the JSON text of a tool answer: the total row is dropped, the rest
 * are ordered or kept in order and cut to the limit, and count keeps the number before the cut.
 */
#include <gtest/gtest.h>

#include "ai_bridge/report_rows.h"

namespace tabrix::bridge {
namespace {
using store::ReportRow;

std::vector<std::string> names(const Json& rows) {
  std::vector<std::string> out;
  for (const Json& row : rows) out.push_back(row["商品名称"].get<std::string>());
  return out;
}

// The total row has the largest amount, so it would lead the amount order if it were kept. The
// cells mix thousands commas, plain numbers and text that is no number.
std::vector<ReportRow> item_rows() {
  return {{{"商品名称", "总计"}, {"销售数量", "100"}, {"实收总额", "99,999.00"}},
          {{"商品名称", "小"}, {"销售数量", "5"}, {"实收总额", "999.5"}},
          {{"商品名称", "大"}, {"销售数量", "1.5"}, {"实收总额", "1,200.10"}},
          {{"商品名称", "怪"}, {"销售数量", "--"}, {"实收总额", "n/a"}},
          {{"商品名称", "同"}, {"销售数量", "5"}, {"实收总额", "-3"}}};
}

TEST(ReportRows, ItemSalesOrderAndTotal) {
  struct Case {
    std::string order_by;
    std::vector<std::string> order;
  };
  // -- and n/a sort as 0: by amount that gives 1200.10, 999.5, 0, -3. The two rows with quantity 5
  // keep their input order in both directions. An unknown order sorts by amount but is echoed as
  // asked.
  for (const Case& c : {Case{"sales_amt_desc", {"大", "小", "怪", "同"}}, {"whatever", {"大", "小", "怪", "同"}},
                        {"qty_desc", {"小", "同", "大", "怪"}}, {"qty_asc", {"怪", "大", "小", "同"}}}) {
    SCOPED_TRACE(c.order_by);
    Json answer = Json::parse(item_sales_result(item_rows(), c.order_by, 50));
    EXPECT_EQ(answer["count"], 4);
    EXPECT_EQ(answer["order_by"], c.order_by);
    EXPECT_EQ(names(answer["rows"]), c.order);
  }
  Json limited = Json::parse(item_sales_result(item_rows(), "qty_desc", 1));
  EXPECT_EQ(limited["count"], 4);
  EXPECT_EQ(names(limited["rows"]), std::vector<std::string>{"小"});
}

TEST(ReportRows, CategorySalesKeepHeadingsInOrderWithoutTheTotal) {
  std::vector<ReportRow> rows = {{{"分类名称", "饮料"}, {"实收金额", "12.5"}, {"占比", "50%"}},
                                 {{"分类名称", "零食"}, {"实收金额", "12.5"}, {"占比", "50%"}},
                                 {{"分类名称", "总计"}, {"实收金额", "25"}, {"占比", "100%"}}};
  EXPECT_EQ(category_sales_result(rows, 1), R"({
  "count": 2,
  "rows": [
    {
      "分类名称": "饮料",
      "实收金额": "12.5",
      "占比": "50%"
    }
  ]
})");
}

}  // namespace
}  // namespace tabrix::bridge
