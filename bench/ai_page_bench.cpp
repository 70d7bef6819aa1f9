// How long the UI thread is held while the AI analysis page downloads every report: the real
// main window (offscreen) with the real page, logged in as the head store against the
// in-process stand-in, "下载全部菜单数据" over all stores and a date range, the page's own status
// watch running. A 1 ms precise timer on the UI thread records every gap between its ticks;
// the longest gap is the longest the UI could not answer (a smooth page stays under 50 ms).
// Usage: ai_page_bench [stores] [from] [to]      (defaults 12 2024-05-01 2024-05-31)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "ai_bridge/ui/ai_analysis_frame.h"
#include "api/api_client.h"
#include "app/gui/app_services.h"
#include "app/gui/main_window.h"
#include "app/gui/menu.h"
#include "app/gui/scripted_dialogs.h"
#include "reports/catalog/bulk_download.h"
#include "reports/catalog/report_catalog.h"
#include "standin/merchant.h"
#include "standin/standin_server.h"
#include "store/database_manager.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs the event loop until `done` holds, recording the gaps between 1 ms ticks.
struct UiGapWatch {
  std::vector<double> gaps_ms;
  Clock::time_point last = Clock::now();

  void run_until(const std::function<bool()>& done) {
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [this] {
      const Clock::time_point now = Clock::now();
      gaps_ms.push_back(std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
    });
    last = Clock::now();
    tick.start();
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    tick.stop();
  }
  double percentile(double p) const {
    if (gaps_ms.empty()) return 0;
    std::vector<double> sorted = gaps_ms;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(p * (sorted.size() - 1)))];
  }
  std::size_t count_over(double ms) const {
    return static_cast<std::size_t>(std::count_if(gaps_ms.begin(), gaps_ms.end(), [ms](double g) { return g > ms; }));
  }
};

}  // namespace

int main(int argc, char** argv) {
  using namespace tabrix;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const int stores = argc > 1 ? std::atoi(argv[1]) : 12;
  const QString from = argc > 2 ? QString::fromUtf8(argv[2]) : QStringLiteral("2024-05-01");
  const QString to = argc > 3 ? QString::fromUtf8(argv[3]) : QStringLiteral("2024-05-31");
  QApplication app(argc, argv);

  standin::StandinOptions options;
  options.shape.stores = stores;
  standin::StandinServer standin(options);
  if (standin.start(0) <= 0) {
    std::fprintf(stderr, "the stand-in could not start\n");
    return 1;
  }
  api::ServiceSettings settings;
  settings.login_url = standin.login_url();
  settings.client_credential = standin::kDefaultClientCredential;
  api::ApiClient client(settings);
  client.login(standin::kHeadUser, standin::kHeadPassword);

  QTemporaryDir dir;
  std::unique_ptr<store::DatabaseManager> database = reports::open_report_database(dir.filePath("sales_data.sqlite").toStdString());
  reports::ReportServices services = reports::create_report_services(client, *database);
  gui::ScriptedDialogs dialogs;
  dialogs.answers.push_back(gui::Answer::Yes);  // "确认下载"
  gui::AppServices app_services{client, dialogs, dir.path().toStdString(), database.get(), &services};
  // The page as the desktop program registers it, with its data folder in the scratch folder.
  std::vector<gui::MenuEntry> menu = gui::standard_menu();
  gui::set_screen_factory(menu, QStringLiteral("AI数据分析"), [&services, &dir](QWidget* host, gui::MainApplication& app) {
    bridge::ui::AiAnalysisSeams seams;
    seams.data_dir = dir.path().toStdString();
    return new bridge::ui::AiAnalysisFrame(host, &services, app.api_client(), &app, std::move(seams));
  });
  gui::MainApplication window(nullptr, app_services, std::move(menu));
  window.resize(1280, 720);
  window.show();

  UiGapWatch stores_loaded;
  stores_loaded.run_until([&] { return !window._all_stores_list().empty(); });
  window._show_ai_analysis_frame();
  auto* page = qobject_cast<bridge::ui::AiAnalysisFrame*>(window.current_view());
  if (page == nullptr) {
    std::fprintf(stderr, "the AI analysis page did not open\n");
    return 1;
  }
  page->_apply_store_selection(true, {}, window._all_stores_list());
  page->start_entry()->setText(from);
  page->end_entry()->setText(to);

  const std::size_t jobs = reports::bulk_download_jobs(services).size();
  UiGapWatch watch;
  QElapsedTimer total;
  total.start();
  page->download_button()->click();
  watch.run_until([&] { return !page->bulk_download_running(); });
  const double seconds = total.elapsed() / 1000.0;

  std::printf("bulk download: %zu jobs, %zu stores, %s ~ %s in %.2f s; status \"%s\"\n", jobs,
              window._all_stores_list().size(), from.toUtf8().constData(), to.toUtf8().constData(), seconds,
              dialogs.last() ? dialogs.last()->title.toUtf8().constData() : "");
  std::printf("UI thread gaps between 1 ms ticks: %zu ticks, p50 %.2f ms, p99 %.2f ms, longest %.2f ms, over 50 ms: %zu\n",
              watch.gaps_ms.size(), watch.percentile(0.5), watch.percentile(0.99), watch.percentile(1.0),
              watch.count_over(50));
  return dialogs.last() && dialogs.last()->title == QStringLiteral("下载完成") ? 0 : 1;
}
