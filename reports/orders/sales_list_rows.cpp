/*
 * Builds the rows of the sales document list from one table, kListColumns, which sets the
 * headings, their order, the summed columns and the conversion of each cell. Stored documents and
 * cloud records have a builder each, and both walk that table, so their rows carry the same
 * headings in the same order. The heading and total lists are derived from it on first use and
 * then kept.
 */
#include "reports/orders/sales_list_rows.h"

#include "reports/orders/sales_type.h"
#include "reports/shared/paged_document_list.h"
#include "reports/shared/record_fields.h"

namespace tabrix::reports::orders {

namespace {

// Picks the conversion: Text is shown as it is, Amount goes through number_cell_text and also
// joins the total row, and Type is a code turned into its name.
enum class Cell { Text, Amount, Type };
struct ListColumn {
  const char* heading;
  const char* column;  // in sales_list
  const char* key;     // in the cloud's record
  Cell cell;
};
// The order here is the display order. Marking a column Amount also makes the local query sum it,
// and the cloud's totals then need a matching entry in cloud_summary_keys. 利润率 is Text although it
// is a rate, which keeps it out of the sums: rates of several documents do not add up to a
// meaningful figure.
const ListColumn kListColumns[] = {
    {"店铺名称", "store_name", "storeName", Cell::Text},
    {"销售单号", "sales_no", "salesNo", Cell::Text},
    {"单据类型", "sales_type", "salesType", Cell::Type},
    {"交班编号", "handover_code", "handoverCode", Cell::Text},
    {"收银机编号", "posid", "posid", Cell::Text},
    {"收银员姓名", "cashier_name", "cashierName", Cell::Text},
    {"收银员编号", "cashier_code", "cashierCode", Cell::Text},
    {"销售时间", "sales_time", "salesTime", Cell::Text},
    {"零售总金额", "retail_amt", "retailAmt", Cell::Amount},
    {"销售总金额", "sales_amt", "salesAmt", Cell::Amount},
    {"成本金额", "cost_amt", "costAmt", Cell::Amount},
    {"找零金额", "change_amt", "changeAmt", Cell::Amount},
    {"抹零金额", "round_amt", "roundAmt", Cell::Amount},
    {"支付信息", "pay_info", "payInfo", Cell::Text},
    {"单品优惠", "single_ttl_disc_amt", "singleTTLDiscAmt", Cell::Amount},
    {"整单优惠", "full_order_ttl_disc_amt", "fullOrderTTLDiscAmt", Cell::Amount},
    {"促销金额", "discount_amt", "discountAmt", Cell::Amount},
    {"会员折扣金额", "vipdisc_amt", "vipdiscAmt", Cell::Amount},
    {"满减金额", "full_markdown_amt", "fullMarkdownAmt", Cell::Amount},
    {"整单/单品折扣", "ttldisc_amt", "ttldiscAmt", Cell::Amount},
    {"配送费", "deliver_fee", "deliverFee", Cell::Amount},
    {"包装费", "box_fee", "boxFee", Cell::Amount},
    {"服务费", "service_fee", "serviceFee", Cell::Amount},
    {"利润金额", "gain_amt", "gainAmt", Cell::Amount},
    {"利润率", "profit_rate", "profitRate", Cell::Text},
    {"会员卡号", "cust_code", "custCode", Cell::Text},
    {"会员名称", "cust_name", "custName", Cell::Text},
    {"会员级别", "cust_grade_name", "custGradeName", Cell::Text},
    {"会员手机号", "cust_phone", "custPhone", Cell::Text},
    {"会员卡余额", "cust_balance", "custBalance", Cell::Amount},
    {"积分", "ttlpoint_value", "ttlpointValue", Cell::Amount},
    {"退货单号", "return_sales_no", "returnSalesNo", Cell::Text},
    {"取消单单号", "void_sales_no", "voidSalesNo", Cell::Text},
    {"状态", "status", "status", Cell::Text},
    {"收银类型", "postype", "postype", Cell::Text},
    {"导购员", "salesman_name1", "salesmanName1", Cell::Text},
    {"导购员编号", "salesman_code1", "salesmanCode1", Cell::Text},
    {"流水号", "serial_num", "serialNum", Cell::Text},
    {"订单渠道", "order_channel", "orderChannel", Cell::Text},
    {"备注", "remark", "remark", Cell::Text},
    {"上传时间", "upload_data_time", "uploadDataTime", Cell::Text},
    {"牌号", "meal_no", "mealNo", Cell::Text},
    {"不含税成本金额", "un_tax_cost_amt", "unTaxCostAmt", Cell::Amount},
    {"不含税销售金额", "un_tax_sales_amt", "unTaxSalesAmt", Cell::Amount},
    {"销项税额", "tax_amt", "taxAmt", Cell::Amount},
};

}  // namespace

const std::vector<std::string>& sales_list_headings() {
  // The lambda runs once, on the first call, and the static keeps the result, so the returned
  // reference stays valid for later calls.
  static const std::vector<std::string> headings = [] {
    std::vector<std::string> out;
    for (const ListColumn& column : kListColumns) out.emplace_back(column.heading);
    return out;
  }();
  return headings;
}

const std::vector<std::pair<std::string, std::string>>& sales_list_total_headings() {
  static const std::vector<std::pair<std::string, std::string>> totals = [] {
    std::vector<std::pair<std::string, std::string>> out;
    for (const ListColumn& column : kListColumns) {
      // The retail entry gives ("零售总金额", "retail_amt"), while 利润率, being Text, is left out.
      if (column.cell == Cell::Amount) out.emplace_back(column.heading, column.column);
    }
    return out;
  }();
  return totals;
}

store::ReportRow sales_list_row(const store::DbRow& document) {
  store::ReportRow row;
  for (const ListColumn& column : kListColumns) {
    // Looked up by name, so the document has to carry every column named in the table, as a SELECT
    // of the whole row does.
    const store::DbValue& value = document[column.column];
    switch (column.cell) {
      case Cell::Text:
        // Null is caught before as_text and shown as an empty cell.
        row.set(column.heading, value.is_null() ? std::string() : value.as_text());
        break;
      case Cell::Amount:
        // Unlike the text cells, a null amount is passed on as it is, and number_cell_text settles
        // what is shown.
        row.set(column.heading, number_cell_text(value));
        break;
      case Cell::Type:
        // A missing type code is translated as an empty text.
        row.set(column.heading, translate_sales_type(value.is_null() ? std::string() : value.as_text()));
        break;
    }
  }
  return row;
}

// Takes the cloud's record directly, without storing it, and follows the same column table as
// sales_list_row.
store::ReportRow sales_list_row_from_api(const Json& record) {
  store::ReportRow row;
  for (const ListColumn& column : kListColumns) {
    switch (column.cell) {
      case Cell::Text: {
        std::string text = record_text(record, column.key);
        // The same fallback as when a document is stored, so both sources show the same payment
        // text: an empty payInfo with info "现金" gives "现金". The key is a char pointer, and
        // string_view makes this compare the characters, not the addresses.
        if (text.empty() && std::string_view(column.key) == "payInfo") text = record_text(record, "info");
        row.set(column.heading, std::move(text));
        break;
      }
      case Cell::Amount:
        // The amount is read as a number first, then formatted by the same function as a stored
        // one.
        row.set(column.heading, number_cell_text(record_number(record, column.key)));
        break;
      case Cell::Type:
        row.set(column.heading, translate_sales_type(record_text(record, column.key)));
        break;
    }
  }
  return row;
}

}  // namespace tabrix::reports::orders
