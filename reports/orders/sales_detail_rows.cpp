/*
 * Turns stored sales order lines into report rows with fixed headings. A single column table
 * drives everything: the order of the headings, the source column of each cell, how its value
 * becomes text, and which columns are totalled. A row maker looks up the source columns once for a
 * result and then reuses those positions for each line.
 */
#include "reports/orders/sales_detail_rows.h"

#include <algorithm>
#include <variant>

#include "reports/orders/sales_type.h"
#include "reports/shared/paged_document_list.h"

namespace tabrix::reports::orders {

namespace {

// Selects the conversion in add_cell; a new kind needs a case there, or its cell would be left out
// and later cells would shift.
enum class LineCell { Text, Number, Type, Stock };
struct LineColumn {
  const char* heading;
  const char* column;  // in sales_order_detail
  LineCell cell;
  // The order lines report also uses this flag to tell figure columns from text columns.
  bool summed = false;  // in the screen's total row
};
// The order here is the order of the headings and of the cells, since both are produced by walking
// this table. Moving an entry moves its heading and value together.
const LineColumn kLineColumns[] = {
    {"店铺名称", "store_name", LineCell::Text},
    {"销售单号", "sales_no", LineCell::Text},
    {"销售时间", "sales_time", LineCell::Text},
    {"单据类型", "sales_type", LineCell::Type},
    {"支付信息", "pay_info", LineCell::Text},
    {"商品名称", "item_name", LineCell::Text},
    {"商品条码", "item_code", LineCell::Text},
    {"货号", "self_num", LineCell::Text},
    {"规格", "specificateion", LineCell::Text},
    {"批次号", "batch_stock_no", LineCell::Text},
    {"商品类别", "cate_name", LineCell::Text},
    {"分类编号", "cate_code", LineCell::Text},
    {"品牌", "brand_name", LineCell::Text},
    {"供应商", "vendor_name", LineCell::Text},
    {"单位", "unit_name", LineCell::Text},
    {"零售价", "retail_price", LineCell::Number},
    {"会员价", "vipprice", LineCell::Number},
    {"销售价", "sales_price", LineCell::Number},
    {"批发价", "single_disc_by_name", LineCell::Text},
    {"销售数量", "sales_qty", LineCell::Number, true},
    {"成本价", "cost_price", LineCell::Number},
    {"总成本", "sum_cost_price", LineCell::Number, true},
    {"销售金额", "sales_amt", LineCell::Number, true},
    {"毛利", "gain", LineCell::Number, true},
    {"抹零金额", "round_amt", LineCell::Number, true},
    {"单品优惠", "single_ttl_disc_amt", LineCell::Number, true},
    {"整单优惠", "full_order_ttl_disc_amt", LineCell::Number, true},
    {"备注", "all_define", LineCell::Text},
    {"会员折扣金额", "vipdisc_amt", LineCell::Number, true},
    {"促销金额", "discount_amt", LineCell::Number, true},
    {"满减金额", "full_markdown_amt", LineCell::Number, true},
    {"整单/单品折扣", "ttldisc_amt", LineCell::Number, true},
    {"收银员编号", "cashier_code", LineCell::Text},
    {"收银员", "cashier_name", LineCell::Text},
    {"导购员", "salesperson_name", LineCell::Text},
    {"导购员编号", "salesperson_code", LineCell::Text},
    {"会员编号", "cust_code", LineCell::Text},
    {"会员名称", "cust_name", LineCell::Text},
    {"会员级别", "cust_grade_name", LineCell::Text},
    {"会员电话", "cust_phone", LineCell::Text},
    {"库存管理", "is_stock", LineCell::Stock},
    {"赠送状态", "is_free", LineCell::Text},
    {"订单渠道", "order_channel", LineCell::Text},
    {"收银机编号", "pos_id", LineCell::Text},
    {"尺码", "define2", LineCell::Text},
    {"第三方编码", "extern_code", LineCell::Text},
};

}  // namespace

const std::vector<std::string>& sales_detail_headings() {
  static const std::vector<std::string> headings = [] {
    std::vector<std::string> out;
    for (const LineColumn& column : kLineColumns) out.emplace_back(column.heading);
    return out;
  }();
  return headings;
}

// Keeps the table's order and leaves out unsummed columns: "销售价" is absent although it is a
// number, "销售数量" is present.
const std::vector<std::string>& sales_detail_total_headings() {
  static const std::vector<std::string> headings = [] {
    std::vector<std::string> out;
    for (const LineColumn& column : kLineColumns) {
      if (column.summed) out.emplace_back(column.heading);
    }
    return out;
  }();
  return headings;
}

namespace {

// Adds exactly one cell in every case, even for null, because cells are matched to headings by
// position.
void add_cell(store::ReportRowMaker& make, const LineColumn& column, const store::DbValue& value) {
  switch (column.cell) {
    case LineCell::Text:
      // A value already stored as text is added directly, without going through as_text; other
      // types are converted, and null gives an empty cell.
      if (const auto* text = std::get_if<std::string>(&value.storage())) {
        make.add(*text);
      } else {
        make.add(value.is_null() ? std::string() : value.as_text());
      }
      return;
    case LineCell::Number:
      make.add(number_cell_text(value));
      return;
    case LineCell::Type:
      make.add(translate_sales_type(value.is_null() ? std::string() : value.as_text()));
      return;
    case LineCell::Stock:
      // Null and 0 both give "否"; any other integer gives "是". The null test comes first so that
      // as_integer is not called on null.
      make.add(!value.is_null() && value.as_integer() != 0 ? "是" : "否");
      return;
  }
}

}  // namespace

SalesDetailRowMaker::SalesDetailRowMaker(const std::vector<std::string>& columns)
    : make_(store::shared_headings(sales_detail_headings())) {
  for (const LineColumn& column : kLineColumns) {
    // Finds each column by exact name, so the order in the query result does not matter. With the
    // columns item_code, store_name the position for "店铺名称" is 1, for "商品条码" 0, and for "销售单号"
    // npos.
    const auto found = std::find(columns.begin(), columns.end(), column.column);
    positions_.push_back(found == columns.end() ? std::string::npos
                                                : static_cast<std::size_t>(found - columns.begin()));
  }
}

store::ReportRow SalesDetailRowMaker::operator()(const store::DbRow& line) {
  // Stands in for columns the result does not have, so they are shown like null: empty for text,
  // "否" for stock.
  static const store::DbValue kNull;
  // positions_ has one entry per table column in the same order, so i addresses both.
  for (std::size_t i = 0; i < positions_.size(); ++i) {
    add_cell(make_, kLineColumns[i], positions_[i] == std::string::npos ? kNull : line.at(positions_[i]));
  }
  return make_.take();
}

}  // namespace tabrix::reports::orders
