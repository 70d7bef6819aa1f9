#pragma once
// "销售单列表": the sales documents of a date range, downloaded store-day by store-day, browsed
// page by page with filters on sales number, member card number and payment text, with a total
// row over all matching documents, exported page by page or whole. The screen is the shared
// paged document screen with this report's columns, filters and service.
#include "app/gui/paged_document_frame.h"

namespace tabrix::reports::orders {

class SalesListDataService;

// The columns, filters and total row of the screen.
gui::DocumentScreenSpec sales_list_screen_spec();
// The screen's calls on the service.
gui::DocumentListSource sales_list_source(SalesListDataService& service);

class SalesListFrame : public gui::PagedDocumentFrame {
  Q_OBJECT
 public:
  SalesListFrame(QWidget* parent, SalesListDataService& service, api::ApiClient& api_client,
                 gui::MainApplication* main_app = nullptr);
};

}  // namespace tabrix::reports::orders
