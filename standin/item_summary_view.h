#pragma once
// "/order/posSalesdetail/selectPosSalesdetailSummaryPage": the item summary of a store's window.
#include <vector>

#include "common/json.h"
#include "standin/ledger_store.h"

namespace tabrix::standin {

// Every item record of the window in answer order (received amount descending), before
// paging and without the per-page "小计" lines. An item given away as well as sold has a
// second record (salesType "赠送"); items known only by code carry no id; the till's
// open-price line carries neither id nor code; vendor names keep the blanks the service
// stores; some records write their figures as numeric texts; zero figures may be null.
std::vector<Json> item_summary_records(const SalesWindow& window);

// The service's subtotal line closing each page: "小计" with the page's sums.
Json item_page_subtotal(const std::vector<Json>& page_records);

}  // namespace tabrix::standin
