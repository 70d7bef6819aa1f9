/*
 * Connects the report screens to the sidebar menu by giving its entries factories that build a
 * screen frame when called. In a single pass over parts, an entry backed by a report service is
 * set only if that service exists, while the download and AI entries are set regardless. The
 * factories capture plain pointers or nothing and receive the host widget and the application as
 * arguments, so the API client and the data directory are read when a screen is built, not at
 * registration. The services must therefore still exist whenever a factory runs.
 */
#include "app/gui/report_screens.h"

#include "ai_bridge/ui/ai_analysis_frame.h"

#include "app/gui/desktop_startup.h"
#include "app/gui/main_window.h"
#include "reports/catalog/report_catalog.h"
#include "reports/category/ui/sales_statistics_frame.h"
#include "reports/item_flow/ui/item_flow_statistics_frame.h"
#include "reports/item_profit/ui/profit_statistics_frame.h"
#include "reports/item_sales/ui/item_sales_statistics_frame.h"
#include "reports/stock_export/ui/download_reports_frame.h"
#include "reports/vendor_purchase/ui/vendor_purchase_statistics_frame.h"
#include "reports/store_profit/ui/store_profit_statistics_frame.h"
#include "reports/orders/ui/sales_detail_frame.h"
#include "reports/orders/ui/sales_list_frame.h"
#include "reports/payments/ui/payment_flow_frame.h"
#include "reports/payments/ui/payment_statistics_frame.h"

namespace tabrix::gui {

// Changes menu in place and leaves ownership of the services with parts: get() hands out a pointer
// without extending the service's life.
void add_report_screens(std::vector<MenuEntry>& menu, DesktopParts& parts) {
  // Both tests are needed: the first allows report_services to be dereferenced, the second keeps a
  // null pointer out of the factory, which dereferences it without a check of its own. If either
  // fails, this entry is left as it was. The other service-backed entries below follow the same
  // pattern.
  if (parts.report_services && parts.report_services->category_sales) {
    set_screen_factory(menu, QStringLiteral("销售分类统计"),
                       [service = parts.report_services->category_sales.get()](QWidget* host, MainApplication& app) {
                         // Each call makes a new frame; nothing is cached between calls here.
                         return new reports::category::SalesStatisticsFrame(host, *service, app.api_client(), &app);
                       });
  }
  if (parts.report_services && parts.report_services->item_sales) {
    set_screen_factory(menu, QStringLiteral("商品销售统计"),
                       [service = parts.report_services->item_sales.get()](QWidget* host, MainApplication& app) {
                         return new reports::item_sales::ItemSalesStatisticsFrame(host, *service, app.api_client(), &app);
                       });
  }
  if (parts.report_services && parts.report_services->store_profit) {
    set_screen_factory(menu, QStringLiteral("店铺毛利统计"),
                       [service = parts.report_services->store_profit.get()](QWidget* host, MainApplication& app) {
                         return new reports::store_profit::StoreProfitStatisticsFrame(host, *service, app.api_client(),
                                                                                      &app);
                       });
  }
  // Tested apart from store_profit, so either profit screen can be registered without the other.
  if (parts.report_services && parts.report_services->item_profit) {
    set_screen_factory(menu, QStringLiteral("商品毛利统计"),
                       [service = parts.report_services->item_profit.get()](QWidget* host, MainApplication& app) {
                         return new reports::item_profit::ProfitStatisticsFrame(host, *service, app.api_client(), &app);
                       });
  }
  // The stock export reads the cloud service directly: no report service.
  set_screen_factory(menu, QStringLiteral("下载报表"), [](QWidget* host, MainApplication& app) {
    // Nothing is captured, so this factory does not depend on the lifetime of parts.
    return new reports::stock_export::DownloadReportsFrame(host, app.api_client(), &app);
  });
  if (parts.report_services && parts.report_services->vendor_purchase) {
    set_screen_factory(menu, QStringLiteral("供应商进货汇总"),
                       [service = parts.report_services->vendor_purchase.get()](QWidget* host, MainApplication& app) {
                         return new reports::vendor_purchase::VendorPurchaseStatisticsFrame(host, *service,
                                                                                            app.api_client(), &app);
                       });
  }
  if (parts.report_services && parts.report_services->item_flow) {
    set_screen_factory(menu, QStringLiteral("商品货流统计"),
                       [service = parts.report_services->item_flow.get()](QWidget* host, MainApplication& app) {
                         return new reports::item_flow::ItemFlowStatisticsFrame(host, *service, app.api_client(), &app);
                       });
  }
  if (parts.report_services && parts.report_services->sales_detail) {
    set_screen_factory(menu, QStringLiteral("销售单明细"),
                       [service = parts.report_services->sales_detail.get()](QWidget* host, MainApplication& app) {
                         return new reports::orders::SalesDetailFrame(host, *service, app.api_client(), &app);
                       });
  }
  // The list and the detail screen have separate services, so one may be present while the other's
  // entry stays untouched.
  if (parts.report_services && parts.report_services->sales_list) {
    set_screen_factory(menu, QStringLiteral("销售单列表"),
                       [service = parts.report_services->sales_list.get()](QWidget* host, MainApplication& app) {
                         return new reports::orders::SalesListFrame(host, *service, app.api_client(), &app);
                       });
  }
  // The same payment_flow object is also handed to the payment statistics screen below, so the two
  // screens work on one shared service.
  if (parts.report_services && parts.report_services->payment_flow) {
    set_screen_factory(menu, QStringLiteral("收银流水"),
                       [service = parts.report_services->payment_flow.get()](QWidget* host, MainApplication& app) {
                         return new reports::payments::PaymentFlowFrame(host, *service, app.api_client(), &app);
                       });
  }
  // Only payment_statistics decides whether the entry is set. payment_flow is an extra here and
  // may be null even when this test passes.
  if (parts.report_services && parts.report_services->payment_statistics) {
    set_screen_factory(menu, QStringLiteral("收银统计"),
                       [service = parts.report_services->payment_statistics.get(),
                        flow = parts.report_services->payment_flow.get()](QWidget* host, MainApplication& app) {
                         // flow goes in as a pointer, unlike *service, because it can be null;
                         // turning it into a reference would need a further test above.
                         return new reports::payments::PaymentStatisticsFrame(host, *service, flow, app.api_client(),
                                                                              &app);
                       });
  }
  // Set without a test, so services is null when parts has no report services. The frame gets the
  // whole set as a pointer for that reason, not a single service as a reference.
  set_screen_factory(menu, QStringLiteral("AI数据分析"),
                     [services = parts.report_services.get()](QWidget* host, MainApplication& app) {
                       bridge::ui::AiAnalysisSeams seams;
                       // An empty data_dir is not copied, so seams keeps the value it was
                       // constructed with.
                       if (!app.services().data_dir.empty()) seams.data_dir = app.services().data_dir;
                       return new bridge::ui::AiAnalysisFrame(host, services, app.api_client(), &app, std::move(seams));
                     });
}

}  // namespace tabrix::gui
