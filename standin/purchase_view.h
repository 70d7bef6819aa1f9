#pragma once
// "/api/posStockflowrh/summaryByVendor" and "/api/posStockflowdetail/getFlowItemCount": the goods
// receipts and vendor returns of a store's window, summarised per vendor and per item. Without a
// plant the two agree: per vendor, the flow's quantities and costs add up to the summary's.
#include <string>
#include <vector>

#include "common/json.h"
#include "standin/ledger_store.h"
#include "standin/purchase_plants.h"

namespace tabrix::standin {

// The service's stock document types of the flow endpoint.
inline constexpr const char* kOrderTypes[] = {"CInReturn", "CIn", "CReturn", "COut"};
bool is_order_type(const std::string& order_type);

// The records of a window before paging, and the service's "合计" line that closes every page
// with the totals of the whole answer.
struct PurchaseAnswer {
  std::vector<Json> records;
  Json total_line;
};

// Per vendor: a vendor known only by name carries no id, one answer in five repeats its first
// vendor id with stale figures before the real record, figures are sometimes numeric texts and
// zeros sometimes null; the "合计" line carries a vendor id of its own on some days.
PurchaseAnswer vendor_purchase_answer(const SalesWindow& window, const PurchasePlants& plants);

// Per item, for one order type (an empty one is "CInReturn"); within "CInReturn" returns are
// negative. Colour and size are null, 0, empty or missing; on some days one item arrives under
// two names (a new package).
PurchaseAnswer item_flow_answer(const SalesWindow& window, const std::string& order_type,
                                const PurchasePlants& plants);

// Which envelope the service uses for the window: records at the top level, or inside "data".
bool purchase_answer_in_data(const SalesWindow& window);

}  // namespace tabrix::standin
