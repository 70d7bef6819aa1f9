/*
 * Turns payment lines into report rows under Chinese headings, whether a line comes from the
 * database or straight from the cloud's record. One column table drives the headings and both
 * conversions, so the two sources give the same cells in the same order, and a column is added or
 * moved in one place.
 */
#include "reports/payments/payment_rows.h"

#include "reports/shared/paged_document_list.h"
#include "reports/shared/record_fields.h"

namespace tabrix::reports::payments {

namespace {

enum class Cell { Text, Amount, Flag };
struct Column {
  const char* heading;
  const char* column;  // in payment_flow
  const char* key;     // in the cloud's record
  Cell cell;
};
// The order here is the display order. The three Amount headings are also listed as figures in
// lines_query, so renaming one or adding another means changing both places.
const Column kColumns[] = {
    {"序号", "seq_cmp", "seqCmp", Cell::Text},
    {"店铺名称", "store_name", "storeName", Cell::Text},
    {"收银机编号", "posid", "posid", Cell::Text},
    {"销售单号", "sales_no", "salesNo", Cell::Text},
    {"单据类型", "sales_type_name", "salesTypeName", Cell::Text},
    {"创建时间", "created_time", "createdTime", Cell::Text},
    {"支付日期", "pay_date", "payDate", Cell::Text},
    {"付款金额", "pay_amt", "payAmt", Cell::Amount},
    {"实付金额", "pay_act_amt", "payActAmt", Cell::Amount},
    {"手续费", "processing_fee", "processingFee", Cell::Amount},
    {"付款方式", "pay_name", "payName", Cell::Text},
    {"支付渠道", "define1", "define1", Cell::Text},
    {"是否找零", "change_flag", "changeFlag", Cell::Flag},
    {"允许积分", "allow_point", "allowPoint", Cell::Flag},
    {"支付流水号", "pay_trans_id", "payTransId", Cell::Text},
    {"收银员", "cashier_name", "cashierName", Cell::Text},
    {"备注", "remark", "remark", Cell::Text},
    {"其它备注", "define2", "define2", Cell::Text},
};

std::string flag_text(bool set) { return set ? "是" : "否"; }

}  // namespace

const std::vector<std::string>& payment_flow_headings() {
  static const std::vector<std::string> headings = [] {
    std::vector<std::string> out;
    for (const Column& column : kColumns) out.emplace_back(column.heading);
    return out;
  }();
  return headings;
}

store::ReportRow payment_flow_row(const store::DbRow& line) {
  store::ReportRow row;
  for (const Column& column : kColumns) {
    // Looked up by column name, so the row's query has to select every column of the table above.
    const store::DbValue& value = line[column.column];
    switch (column.cell) {
      case Cell::Text:
        row.set(column.heading, value.as_text());
        break;
      case Cell::Amount:
        row.set(column.heading, number_cell_text(value));
        break;
      case Cell::Flag:
        // Any non-zero value counts as set: 1 gives 是, 0 gives 否.
        row.set(column.heading, flag_text(value.as_integer() != 0));
        break;
    }
  }
  return row;
}

store::ReportRow payment_flow_row_from_api(const Json& record) {
  store::ReportRow row;
  for (const Column& column : kColumns) {
    // No default case: a new Cell kind needs a branch here and in payment_flow_row, or its heading
    // is left out of the row.
    switch (column.cell) {
      case Cell::Text:
        row.set(column.heading, record_text(record, column.key));
        break;
      case Cell::Amount:
        row.set(column.heading, number_cell_text(record_number(record, column.key)));
        break;
      case Cell::Flag:
        row.set(column.heading, flag_text(record_number(record, column.key) != 0.0));
        break;
    }
  }
  return row;
}

}  // namespace tabrix::reports::payments
