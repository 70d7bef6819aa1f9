/*
 * Turns one item record of the service into the row to be stored. item_row_from_record copies the
 * texts, takes id and code through the same helpers callers can use for their key checks, and
 * fills the figures by position from a list of field names.
 */
#include "reports/item_sales/item_record.h"

#include "reports/shared/record_fields.h"

namespace tabrix::reports::item_sales {

namespace {
// Entry i fills column i of kItemFigureColumns, so both lists must change together: index 7 reads
// salesPricePercent into sales_price_percent. One name too few still compiles and leaves a null
// pointer at the end.
constexpr std::array<const char*, kItemFigureColumns.size()> kFigureFields = {
    "qty", "salesQty", "retailPrice", "costPrice", "salesPrice", "purchasePrice",
    "gain", "salesPricePercent", "associationRate", "averageDiscountRate", "lyAmt"};
}  // namespace

std::string item_record_id(const Json& record) { return trimmed(record_text(record, "itemId")); }
std::string item_record_code(const Json& record) { return trimmed(record_text(record, "itemCode")); }
bool is_item_subtotal_record(const Json& record) { return record_text(record, "itemName") == "小计"; }

ItemRowValues item_row_from_record(const Json& record) {
  ItemRowValues row;
  row.item_id = item_record_id(record);
  row.item_code = item_record_code(record);
  row.item_name = record_text(record, "itemName");
  // A nameless item is stored under its code, or under its id when the code is empty too: id 7
  // with code 690 gets the name 690.
  if (row.item_name.empty()) row.item_name = row.item_code.empty() ? row.item_id : row.item_code;
  row.self_num = record_text(record, "selfNum");
  row.category_name = record_text(record, "categoryName");
  row.category_id = record_text(record, "categoryId");
  row.unit_name = record_text(record, "unitName");
  row.vendor_name = record_text(record, "vendorName");
  row.vendor_id = record_text(record, "vendorId");
  row.brand_name = record_text(record, "brandName");
  row.brand_id = record_text(record, "brandId");
  for (std::size_t i = 0; i < kFigureFields.size(); ++i) row.figures[i] = record_number(record, kFigureFields[i]);
  row.order_channel = record_text(record, "orderChannel");
  row.sales_type = record_text(record, "salesType");
  row.cashier_name = record_text(record, "cashierName");
  return row;
}

}  // namespace tabrix::reports::item_sales
