// The stock endpoint: a store's current stock, page by page, named by `storeIds`.
#include "standin/server_state.h"
#include "standin/stock_view.h"

namespace tabrix::standin {

void add_stock_routes(StandinServer& server) {
  server.add_report_text_endpoint(kStockPath, "storeIds", PagingStyle::PagesAndTotal, [](const ReportRequest& request) {
    // stock=true leaves out the items of which the store holds nothing.
    const bool with_zero = request.request.param("stock") == "false";
    const auto lines = stock_lines(request.ledger, request.store, request.ledger.now_ms(), with_zero);
    return stock_page_text(request.ledger.merchant(), request.store, lines, request.page, request.limit, request.paging);
  });
}

}  // namespace tabrix::standin
