#pragma once
// The stored row that one item record of the service becomes.
#include <array>
#include <string>

#include "common/json.h"

namespace tabrix::reports::item_sales {

// The figures of one item row, in table column order.
inline constexpr std::array<const char*, 11> kItemFigureColumns = {
    "qty", "sales_qty", "retail_price", "cost_price", "sales_price", "purchase_price",
    "gain", "sales_price_percent", "association_rate", "average_discount_rate", "ly_amt"};

// One stored item row (daily or monthly) without its store, date and flag.
struct ItemRowValues {
  std::string item_id, item_name, item_code, self_num, category_name, category_id, unit_name, vendor_name, vendor_id,
      brand_name, brand_id;
  std::array<double, kItemFigureColumns.size()> figures{};
  std::string order_channel, sales_type, cashier_name;
};

// Item id and code as stored: the record's text trimmed, empty when missing or null.
std::string item_record_id(const Json& record);
std::string item_record_code(const Json& record);
// True for the service's subtotal line, which is never stored.
bool is_item_subtotal_record(const Json& record);

// The stored row of one service record (the caller has already skipped subtotal and keyless
// records). Throws BadNumberField when a figure is not numeric.
ItemRowValues item_row_from_record(const Json& record);

}  // namespace tabrix::reports::item_sales
