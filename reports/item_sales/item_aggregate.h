#pragma once
// One item's figures over a range, as the aggregation returns them (exact decimals).
#include <optional>
#include <string>

#include "store/decimal.h"

namespace tabrix::reports::item_sales {

struct ItemAggregateRow {
  std::string item_id, item_name, item_code, self_num, category_name, unit_name, vendor_name, brand_name;
  // Averages are absent when the group holds no value for them (shown as 0).
  store::Decimal total_qty, total_sales_qty;
  std::optional<store::Decimal> avg_retail_price;
  store::Decimal total_cost_price, total_sales_price;
  std::optional<store::Decimal> avg_purchase_price;
  store::Decimal total_gain;
  std::optional<store::Decimal> avg_sales_price_percent, avg_association_rate, avg_discount_rate;
  store::Decimal total_ly_amt;
  std::string order_channel, sales_type, cashier_name, download_flag;
};

}  // namespace tabrix::reports::item_sales
