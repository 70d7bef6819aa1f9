/*
 * Configures the shared paged document screen for the sales list. One function describes the
 * columns, filters and total row, another binds the data service's query, and the frame hands both
 * results to its base class, adding no state of its own. A page request from the screen reaches
 * the service through the query lambda, which picks the filter texts out by key.
 */
#include "reports/orders/ui/sales_list_frame.h"

#include "reports/orders/sales_list_data_service.h"
#include "reports/orders/sales_list_rows.h"

namespace tabrix::reports::orders {

namespace {

// Matches the whole heading text, so a renamed heading drops to the default: "销售时间" gives 150,
// "备注" 120, an unlisted one 80.
int sales_list_column_width(const std::string& heading) {
  if (heading == "销售时间" || heading == "上传时间") return 150;
  for (const char* wide : {"备注", "会员名称", "店铺名称", "支付信息", "订单渠道", "销售单号", "会员手机号"}) {
    if (heading == wide) return 120;
  }
  return 80;
}

}  // namespace

gui::DocumentScreenSpec sales_list_screen_spec() {
  gui::DocumentScreenSpec spec;
  spec.menu_name = QStringLiteral("销售单列表");
  spec.columns.emplace_back(QStringLiteral("序号"), 60);
  for (const auto& heading : sales_list_headings()) {
    spec.columns.emplace_back(QString::fromStdString(heading), sales_list_column_width(heading));
  }
  // These keys are the ones sales_list_source reads back with request.filter; rename them in both
  // places.
  spec.filters = {{"sales_no", QStringLiteral("销售单号："), 0},
                  {"cust_no", QStringLiteral("会员卡号："), 0},
                  {"pay_name", QStringLiteral("支付信息："), 1}};
  spec.total_row = true;
  return spec;
}

gui::DocumentListSource sales_list_source(SalesListDataService& service) {
  gui::DocumentListSource source = gui::document_list_source(service);
  // Holds the service by reference, so the service must outlive the source and the frame built on
  // it.
  source.query = [&service](const gui::DocumentPageRequest& request) {
    SalesListFilters filters;
    filters.sales_no = request.filter("sales_no");
    filters.cust_no = request.filter("cust_no");
    filters.pay_name = request.filter("pay_name");
    return gui::document_page_answer(service.get_sales_list_data(request.start, request.end, request.store_id,
                                                                 filters, request.page, request.limit,
                                                                 request.store_ids));
  };
  return source;
}

SalesListFrame::SalesListFrame(QWidget* parent, SalesListDataService& service, api::ApiClient& api_client,
                               gui::MainApplication* main_app)
    : gui::PagedDocumentFrame(parent, api_client, main_app, sales_list_screen_spec(), sales_list_source(service)) {}

}  // namespace tabrix::reports::orders

#include "moc_sales_list_frame.cpp"  // meta-object code built here, not in a unit that parses Qt again
