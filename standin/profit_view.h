#pragma once
// "/order/posSalesdetail/selectSalesDetails" (item gross profit) and
// "/order/posSalesdetail/selectGrossProfitByStore" (store gross profit): views of the same
// sales lines as the item summary, so that all three reports agree. Profit is the lines'
// takings less their cost; an item's taxes are worked out once per item and window, and a
// store's figures are the sums of its items' figures.
#include <cstdint>
#include <vector>

#include "common/json.h"
#include "standin/ledger_store.h"

namespace tabrix::standin {

// One item's figures of a window, in cents and thousandths of a unit.
struct ItemProfit {
  int item = 0;
  std::int64_t qty_milli = 0;  // sold less returned
  std::int64_t amount = 0, cost = 0;
  std::int64_t untax_amount = 0, untax_cost = 0;
  std::string channel;  // the channel with the largest takings
};

// Every item sold, given away or returned in the window (voided documents left out), takings
// descending.
std::vector<ItemProfit> item_profits(const SalesWindow& window);

// The item profit records of the window in answer order, without the service's "合计" line.
// `renamed`: the service has since renamed the day's best-selling coded item (it answers a
// second request for the same day with the new name). Item codes are sent as "itemcode";
// prices are sometimes null and sometimes missing; the rate is null without takings; some
// figures are numeric texts.
std::vector<Json> item_profit_records(const SalesWindow& window, bool renamed);
// The service's "合计" line over all records of the window.
Json item_profit_total_line(const SalesWindow& window);
// The name the renamed item carries once the service renamed it.
std::string renamed_item_name(const std::string& name);

// The store's gross-profit line of the window; none when the store sold nothing.
std::vector<Json> store_profit_records(const SalesWindow& window);
// The service's "合计" line and summary over several store lines.
Json store_profit_total_line(const std::vector<Json>& store_lines);
Json store_profit_summary(const std::vector<Json>& store_lines);

}  // namespace tabrix::standin
