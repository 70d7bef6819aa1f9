#pragma once
// "/order/posSalesdetail/salesCountPage": the category summary of a store's window.
#include <vector>

#include "common/json.h"
#include "standin/ledger_store.h"

namespace tabrix::standin {

// Every record the service answers for the window, in answer order and before paging:
// categories by turnover, then the service's own "合计" summary record. Figures are
// sometimes numeric texts; zero figures are sometimes null or missing, never non-zero ones.
std::vector<Json> category_summary_records(const SalesWindow& window);

}  // namespace tabrix::standin
