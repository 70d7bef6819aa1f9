/*
 * Builds the SQL that creates and fills a sales order table from one ordered column list. Each
 * builder walks the list it is given and puts the same fixed columns around it, so a value's bind
 * position follows from its place in the list. A table must be created and filled with the same
 * list. The caller binds the four leading values first and then one value per entry, while
 * download_flag is written as a literal and takes no bind value.
 */
#include "reports/orders/sales_order_columns.h"

#include "store/database_manager.h"

namespace tabrix::reports::orders {

namespace {
// Short aliases keep the lists below to one line per column. The kind decides the SQL type in
// type_of and the conversion in stored_value, so changing it changes both.
constexpr ColumnKind T = ColumnKind::Text;
constexpr ColumnKind R = ColumnKind::Real;
constexpr ColumnKind I = ColumnKind::Integer;

// Numeric columns default to 0, while Text has no default and stays NULL when a row leaves it out.
// Text breaks out to the final return, so every path gives a type, and without a default label the
// compiler can warn about a newly added kind.
const char* type_of(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::Real:
      return "REAL DEFAULT 0";
    case ColumnKind::Integer:
      return "INTEGER DEFAULT 0";
    case ColumnKind::Text:
      break;
  }
  return "TEXT";
}
}  // namespace

// Built on the first call and returned by reference to the same object afterwards. The order fixes
// the bind positions: sales_no is the third entry, so after the four fixed columns it is parameter
// 7. profit_rate is kept as text, unlike the amounts around it.
const std::vector<RecordColumn>& sales_list_record_columns() {
  // pay_info is filled from payInfo, else from info (see the insert).
  static const std::vector<RecordColumn> columns = {
      {"seq_cmp", "seqCmp", T},
      {"detail", "detail", T},
      {"sales_no", "salesNo", T},
      {"sales_type", "salesType", T},
      {"handover_code", "handoverCode", T},
      {"posid", "posid", T},
      {"cashier_name", "cashierName", T},
      {"cashier_code", "cashierCode", T},
      {"sales_time", "salesTime", T},
      {"retail_amt", "retailAmt", R},
      {"sales_amt", "salesAmt", R},
      {"cost_amt", "costAmt", R},
      {"change_amt", "changeAmt", R},
      {"round_amt", "roundAmt", R},
      {"pay_info", "payInfo", T},
      {"single_ttl_disc_amt", "singleTTLDiscAmt", R},
      {"full_order_ttl_disc_amt", "fullOrderTTLDiscAmt", R},
      {"discount_amt", "discountAmt", R},
      {"vipdisc_amt", "vipdiscAmt", R},
      {"full_markdown_amt", "fullMarkdownAmt", R},
      {"ttldisc_amt", "ttldiscAmt", R},
      {"deliver_fee", "deliverFee", R},
      {"box_fee", "boxFee", R},
      {"service_fee", "serviceFee", R},
      {"gain_amt", "gainAmt", R},
      {"profit_rate", "profitRate", T},
      {"cust_code", "custCode", T},
      {"cust_name", "custName", T},
      {"cust_grade_name", "custGradeName", T},
      {"cust_phone", "custPhone", T},
      {"cust_balance", "custBalance", R},
      {"ttlpoint_value", "ttlpointValue", R},
      {"return_sales_no", "returnSalesNo", T},
      {"void_sales_no", "voidSalesNo", T},
      {"status", "status", T},
      {"postype", "postype", T},
      {"salesman_name1", "salesmanName1", T},
      {"salesman_code1", "salesmanCode1", T},
      {"serial_num", "serialNum", T},
      {"order_channel", "orderChannel", T},
      {"remark", "remark", T},
      {"upload_data_time", "uploadDataTime", T},
      {"meal_no", "mealNo", T},
      {"un_tax_cost_amt", "unTaxCostAmt", R},
      {"un_tax_sales_amt", "unTaxSalesAmt", R},
      {"tax_amt", "taxAmt", R},
  };
  return columns;
}

// The service's id goes to record_id because the table already has an id column as its primary
// key. The spelling specificateion is the same in the column, the key and the requested field
// list, so it can only be changed in all of them together.
const std::vector<RecordColumn>& sales_detail_record_columns() {
  static const std::vector<RecordColumn> columns = {
      {"sales_id", "salesId", T},
      {"sales_no", "salesNo", T},
      {"sales_time", "salesTime", T},
      {"sales_type", "salesType", T},
      {"pay_info", "payInfo", T},
      {"item_name", "itemName", T},
      {"item_code", "itemCode", T},
      {"self_num", "selfNum", T},
      {"specificateion", "specificateion", T},
      {"batch_stock_no", "batchStockNo", T},
      {"cate_name", "cateName", T},
      {"cate_code", "cateCode", T},
      {"cust_grade_name", "custGradeName", T},
      {"brand_name", "brandName", T},
      {"vendor_name", "vendorName", T},
      {"unit_name", "unitName", T},
      {"retail_price", "retailPrice", R},
      {"vipprice", "vipprice", R},
      {"sales_price", "salesPrice", R},
      {"single_disc_by_name", "singleDiscByName", T},
      {"sales_qty", "salesQty", R},
      {"cost_price", "costPrice", R},
      {"sum_cost_price", "sumCostPrice", R},
      {"sales_amt", "salesAmt", R},
      {"gain", "gain", R},
      {"round_amt", "roundAmt", R},
      {"single_ttl_disc_amt", "singleTTLDiscAmt", R},
      {"full_order_ttl_disc_amt", "fullOrderTTLDiscAmt", R},
      {"all_define", "allDefine", T},
      {"vipdisc_amt", "vipdiscAmt", R},
      {"discount_amt", "discountAmt", R},
      {"full_markdown_amt", "fullMarkdownAmt", R},
      {"ttldisc_amt", "ttldiscAmt", R},
      {"cashier_code", "cashierCode", T},
      {"cashier_name", "cashierName", T},
      {"salesperson_name", "salespersonName", T},
      {"salesperson_code", "salespersonCode", T},
      {"cust_code", "custCode", T},
      {"cust_name", "custName", T},
      {"cust_phone", "custPhone", T},
      {"is_stock", "isStock", I},
      {"is_free", "isFree", T},
      {"order_channel", "orderChannel", T},
      {"pos_id", "posId", T},
      {"define2", "define2", T},
      {"define3", "define3", T},
      {"extern_code", "externCode", T},
      {"record_id", "id", T},
      {"sharding_db", "shardingDB", I},
  };
  return columns;
}

// IF NOT EXISTS leaves an existing table untouched, so a column added to a list does not reach
// older files through this statement. The table name goes through checked_identifier because SQL
// cannot bind an identifier as a parameter.
std::string sales_order_create_sql(const std::string& table, const std::vector<RecordColumn>& columns) {
  std::string sql = "CREATE TABLE IF NOT EXISTS " + store::checked_identifier(table) +
                    " (\n    id TEXT PRIMARY KEY,\n    store_id TEXT NOT NULL,\n    store_name TEXT,\n"
                    "    download_date TEXT NOT NULL,\n";
  // Each entry may end in a comma because download_flag follows the last one; tax_amt, for
  // example, becomes "tax_amt REAL DEFAULT 0,".
  for (const auto& column : columns) sql += std::string("    ") + column.column + " " + type_of(column.kind) + ",\n";
  return sql + "    download_flag TEXT DEFAULT 'daily'\n)";
}

// With OR REPLACE, a row that has the same id or collides in a unique index is deleted before the
// new one goes in, so storing a record again overwrites it.
std::string sales_order_insert_sql(const std::string& table, const std::vector<RecordColumn>& columns) {
  std::string names = "id, store_id, store_name, download_date";
  std::string marks = "?, ?, ?, ?";
  // Names and marks must grow in step. Two record columns give six names and six question marks,
  // and download_flag is the seventh name, matched by the literal.
  for (const auto& column : columns) {
    names += std::string(", ") + column.column;
    marks += ", ?";
  }
  return "INSERT OR REPLACE INTO " + store::checked_identifier(table) + " (" + names + ", download_flag) VALUES (" +
         marks + ", 'daily')";
}

}  // namespace tabrix::reports::orders
