// The cost of the download progress piece and of drawing a long trend.
//   QT_QPA_PLATFORM=offscreen build/bin/progress_bench [runs]
// 1. A fully cached download of 365 days x 20 stores (every store-day marked): the cycle with
//    no progress callback against the cycle feeding the screen's progress panel (texts, counts,
//    stop check) and its 100 ms refresh; the best of each, alternated.
// 2. Drawing the daily trend of 365 days x 10 stores on the chart panel (one line per store and
//    the combined line): the time the UI thread spends in the draw call plus the first paint.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QChartView>

#include "api/api_client.h"
#include "app/gui/charts/report_chart_panel.h"
#include "app/gui/base_menu_frame.h"
#include "app/gui/download_progress_panel.h"
#include "common/log.h"
#include "reports/catalog/report_catalog.h"
#include "reports/category/category_schema.h"
#include "reports/category/sales_data_service.h"
#include "store/local_time.h"
#include "store/marker_table.h"

using namespace tabrix;
using Clock = std::chrono::steady_clock;

namespace {

double millis_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class BenchScreen : public gui::BaseMenuFrame {
 public:
  explicit BenchScreen(api::ApiClient& client) : gui::BaseMenuFrame(nullptr, client) {}
  QString menu_name() const override { return QStringLiteral("bench"); }

 protected:
  void _build_widgets() override {}
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  set_log_output(nullptr);
  const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
  const auto folder = std::filesystem::temp_directory_path() / "tabrix-progress-bench";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  auto database = reports::open_report_database(folder / "bench.sqlite");
  api::ApiClient offline;
  reports::category::SalesDataService service(offline, *database);
  service.set_today([] { return store::CalendarDate{std::chrono::year{2025}, std::chrono::January, std::chrono::day{10}}; });

  std::vector<api::StoreRecord> stores;
  for (int s = 0; s < 20; ++s) {
    stores.push_back(Json{{"id", "S" + std::to_string(100 + s)}, {"storeName", "门店" + std::to_string(s)}, {"storeSysCode", "C"}});
  }
  store::MarkerTable markers(*database, reports::category::kMarkerTable);
  database->transaction([&] {
    for (const auto& store : stores) {
      for (auto day = *store::parse_iso_date("2024-01-01"); day <= *store::parse_iso_date("2024-12-30");
           day = store::next_day(day)) {
        markers.mark(store["id"], store["storeName"], store::format_iso_date(day));
      }
    }
  });

  BenchScreen screen(offline);
  gui::DownloadProgressPanel panel(&screen, nullptr);
  double bare = 1e9, with_panel = 1e9;
  for (int run = 0; run < runs; ++run) {
    auto start = Clock::now();
    service.ensure_daily_data("2024-01-01", "2024-12-30", {}, stores);
    bare = std::min(bare, millis_since(start));

    const store::ProgressCallback progress = panel.start();
    start = Clock::now();
    service.ensure_daily_data("2024-01-01", "2024-12-30", progress, stores);
    with_panel = std::min(with_panel, millis_since(start));
    panel.refresh();
    panel.finish();
  }
  std::printf("cached download 365 days x 20 stores (7300 store-days), best of %d:\n", runs);
  std::printf("  no progress callback: %8.2f ms\n", bare);
  std::printf("  progress panel:       %8.2f ms   ratio %.3f\n", with_panel, with_panel / bare);
  const auto refresh_start = Clock::now();
  panel.start();
  panel.refresh();
  std::printf("  one panel refresh on the UI thread: %.3f ms\n", millis_since(refresh_start));
  panel.finish();

  // 365 days x 10 stores.
  reports::DailySeries series;
  for (auto day = *store::parse_iso_date("2024-01-01"); day <= *store::parse_iso_date("2024-12-30"); day = store::next_day(day)) {
    series.days.push_back(store::format_iso_date(day));
  }
  for (int s = 0; s < 10; ++s) {
    reports::DailySeries::Line line{"S" + std::to_string(100 + s), {}};
    for (std::size_t d = 0; d < series.days.size(); ++d) line.figures.push_back(std::to_string(1000 + (d * 37 + s * 101) % 900) + ".25");
    series.stores.push_back(std::move(line));
  }
  series.combined = series.stores.front().figures;
  gui::ReportChartPanel chart(screen, gui::ReportChartPanel::Ranking::Pie, QStringLiteral("占比"), QStringLiteral("趋势"));
  chart.resize(1200, 600);
  chart.show();
  chart.show_view(gui::ReportChartPanel::View::Trend);
  double longest = 0, longest_draw = 0;
  for (int run = 0; run < runs; ++run) {
    chart.set_per_store(run % 2 == 0);
    auto start = Clock::now();
    chart.draw_trend(series);
    const double draw = millis_since(start);
    chart.chart_view()->repaint();  // the first paint of the new chart
    QApplication::processEvents();
    const double total = millis_since(start);
    longest = std::max(longest, total);
    longest_draw = std::max(longest_draw, draw);
  }
  std::printf("trend 365 days x 10 stores: longest UI-thread block %.2f ms (draw call %.2f ms), %d runs\n", longest,
              longest_draw, runs);
  std::filesystem::remove_all(folder);
  return 0;
}
