/*
 * Fits the payment lines report into the shared paged document screen. One function describes the
 * columns and filters, another wraps the service in the calls the screen makes, and the frame's
 * constructor hands both to its base class, which does the rest. The two functions are tied
 * together by the filter keys.
 */
#include "reports/payments/ui/payment_flow_frame.h"

#include "reports/payments/payment_flow_data_service.h"

namespace tabrix::reports::payments {

gui::DocumentScreenSpec payment_flow_screen_spec() {
  gui::DocumentScreenSpec spec;
  spec.menu_name = QStringLiteral("收银流水");
  spec.columns = {{QStringLiteral("序号"), 60},      {QStringLiteral("店铺名称"), 120},  {QStringLiteral("收银机编号"), 80},
                  {QStringLiteral("销售单号"), 120}, {QStringLiteral("单据类型"), 80},   {QStringLiteral("创建时间"), 150},
                  {QStringLiteral("支付日期"), 150}, {QStringLiteral("付款金额"), 80},   {QStringLiteral("实付金额"), 80},
                  {QStringLiteral("手续费"), 80},    {QStringLiteral("付款方式"), 80},   {QStringLiteral("支付渠道"), 80},
                  {QStringLiteral("是否找零"), 80},  {QStringLiteral("允许积分"), 80},   {QStringLiteral("支付流水号"), 120},
                  {QStringLiteral("收银员"), 80},    {QStringLiteral("备注"), 120},      {QStringLiteral("其它备注"), 120}};
  // The first text of each entry is the key that payment_flow_source reads the filter by; renaming
  // one here means renaming it there too.
  spec.filters = {{"sales_no", QStringLiteral("销售单号："), 0},
                  {"pay_name", QStringLiteral("付款方式："), 1},
                  {"pos_id", QStringLiteral("收银机编号："), 1},
                  {"cashier_name", QStringLiteral("收银员："), 1}};
  spec.total_row = true;
  return spec;
}

// Starts from the general source for the service and replaces only its query. The lambda holds the
// service by reference, so the service must outlive the source and the frame that uses it.
gui::DocumentListSource payment_flow_source(PaymentFlowDataService& service) {
  gui::DocumentListSource source = gui::document_list_source(service);
  source.query = [&service](const gui::DocumentPageRequest& request) {
    PaymentLineFilters filters;
    filters.sales_no = request.filter("sales_no");
    filters.pay_name = request.filter("pay_name");
    filters.pos_id = request.filter("pos_id");
    filters.cashier_name = request.filter("cashier_name");
    // Both the single store id and the list of store ids are passed on; choosing between them is
    // left to the service.
    return gui::document_page_answer(service.get_payment_flow_data(request.start, request.end, request.store_id,
                                                                   filters, request.page, request.limit,
                                                                   request.store_ids));
  };
  return source;
}

PaymentFlowFrame::PaymentFlowFrame(QWidget* parent, PaymentFlowDataService& service, api::ApiClient& api_client,
                                   gui::MainApplication* main_app)
    : gui::PagedDocumentFrame(parent, api_client, main_app, payment_flow_screen_spec(), payment_flow_source(service)) {}

}  // namespace tabrix::reports::payments

#include "moc_payment_flow_frame.cpp"  // meta-object code built here, not in a unit that parses Qt again
