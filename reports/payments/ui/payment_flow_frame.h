#pragma once
// "收银流水": the payment lines of a date range, downloaded store-day by store-day, browsed page
// by page with filters on sales number, payment method, till and cashier, with a total row
// over all matching lines, exported page by page or whole. The screen is the shared paged
// document screen with this report's columns, filters and service.
#include "app/gui/paged_document_frame.h"

namespace tabrix::reports::payments {

class PaymentFlowDataService;

// The columns, filters and total row of the screen.
gui::DocumentScreenSpec payment_flow_screen_spec();
// The screen's calls on the service.
gui::DocumentListSource payment_flow_source(PaymentFlowDataService& service);

class PaymentFlowFrame : public gui::PagedDocumentFrame {
  Q_OBJECT
 public:
  PaymentFlowFrame(QWidget* parent, PaymentFlowDataService& service, api::ApiClient& api_client,
                   gui::MainApplication* main_app = nullptr);
};

}  // namespace tabrix::reports::payments
