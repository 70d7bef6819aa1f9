// How long the UI thread is blocked when the item sales screen shows a page of 10,000 rows:
// sorting, numbering, filling the table model and the first paint.
//   QT_QPA_PLATFORM=offscreen build/bin/item_sales_render_bench
#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <filesystem>

#include "api/api_client.h"
#include "app/gui/paging_bar.h"
#include "app/gui/scripted_dialogs.h"
#include "common/log.h"
#include "reports/catalog/report_catalog.h"
#include "reports/item_sales/item_report_rows.h"
#include "reports/item_sales/item_sales_data_service.h"
#include "reports/item_sales/ui/item_sales_statistics_frame.h"

#include <QComboBox>

using namespace tabrix;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Sends log output away so that only the timings are printed. The stream is left open because
  // logging may go on until the program ends.
  std::FILE* quiet = std::fopen("/dev/null", "w");
  set_log_output(quiet);
  const auto dir = std::filesystem::temp_directory_path() / "tabrix-item-render-bench";
  std::filesystem::create_directories(dir);
  // The rows shown are built in memory further down; the database is here because the service
  // needs one.
  auto database = reports::open_report_database(dir / "render.sqlite");
  api::ApiClient client;
  reports::item_sales::ItemSalesDataService service(client, *database);
  gui::ScriptedDialogs dialogs;
  auto* screen = new reports::item_sales::ItemSalesStatisticsFrame(nullptr, service, client);
  screen->set_dialogs(&dialogs);
  screen->build();
  screen->resize(1400, 900);
  screen->show();
  // Handles the events of showing the still empty screen now, so that they don't count in the
  // first timed run.
  app.processEvents();
  // The page must hold all the rows, or the run would paint a smaller one. On a combo box that is
  // not editable, this selects the entry only if the list has exactly this text.
  screen->paging_bar()->size_box()->setCurrentText(QStringLiteral("10000"));

  std::vector<reports::item_sales::ItemAggregateRow> aggregate(10000);
  for (int i = 0; i < 10000; ++i) {
    auto& row = aggregate[static_cast<std::size_t>(i)];
    row.item_id = "I" + std::to_string(i);
    // 7919 shares no factor with 10000, so the codes are all different but out of order: i = 1
    // gives 6907919, i = 2 gives 6905838.
    row.item_code = std::to_string(6900000 + (i * 7919) % 10000);
    row.item_name = "商品" + std::to_string(i);
    // Runs from 1 to 50 and is never zero, which the division for the average price relies on. For
    // i = 7: 7.25 / 8 = 0.90625.
    row.total_sales_qty = store::Decimal(i % 50 + 1);
    row.total_sales_price = *store::Decimal::parse(std::to_string(i) + ".25");
    row.avg_retail_price = row.total_sales_price / row.total_sales_qty;
  }
  auto rows = reports::item_sales::_convert_rows_to_enriched(aggregate, 3);
  // The total is computed from the item rows before it is inserted, so it doesn't count itself.
  // The table then gets 10,001 rows.
  rows.insert(rows.begin(), *reports::item_sales::_build_total_row(rows, 3));

  double worst = 0;
  for (int run = 0; run < 5; ++run) {
    QElapsedTimer timer;
    timer.start();
    screen->_render_rows(rows, "2024-01-01", "2024-12-31", true);
    // Painting waits for the event loop, so without this call inside the timed span only the
    // filling of the model would be measured.
    app.processEvents();  // layout and the first paint of the new page
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    std::printf("run %d: %.1f ms\n", run + 1, ms);
    // Keeps the longest run, not the median, since the question is how long the user may have to
    // wait.
    worst = std::max(worst, ms);
  }
  std::printf("10,000-row page: UI thread blocked at most %.1f ms (render + first paint, worst of 5)\n", worst);
  // The screen has no parent, so it is deleted by hand, while the service, client, dialogs and
  // application it was given still exist.
  delete screen;
  // Closes the database before its directory is removed. The service still refers to it and must
  // not be used from here on.
  database.reset();
  std::filesystem::remove_all(dir);
  return 0;
}
