// The category screen offscreen, against the stand-in: input checks, a download, the filter's
// enabling rule, rendering, decimal places without network, re-download and export.
#include <gtest/gtest.h>

#include <fstream>

#include <QChart>
#include <QComboBox>
#include <QLineSeries>
#include <QPieSeries>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "app/gui/background_job.h"
#include "app/gui/charts/report_chart_panel.h"
#include "app/gui/download_progress_panel.h"
#include "app/gui/query_bar.h"
#include "app/gui/report_table.h"
#include "app/gui/scripted_dialogs.h"
#include "app/qt_test_app.h"
#include "store/export_compare.h"
#include "reports/category/category_endpoint.h"
#include "reports/category/category_test_support.h"
#include "reports/category/sales_data_service.h"
#include "reports/category/ui/sales_statistics_frame.h"
#include "standin/merchant.h"
#include "standin/standin_server.h"

namespace tabrix::reports::category {
namespace {

using gui::ScriptedDialogs;

class SalesStatisticsFrameTest : public ::testing::Test {
 protected:
  // The steps build on each other: widgets need the Qt application, the login address exists only
  // once the server has started, and the screen takes the finished service and client. If the
  // server does not start, the ASSERT leaves SetUp with screen still null, which TearDown's delete
  // accepts.
  void SetUp() override {
    gui::testing::qt_app();
    ASSERT_GT(standin.start(), 0);
    api::ServiceSettings settings;
    settings.login_url = standin.login_url();
    settings.client_credential = standin::kDefaultClientCredential;
    client = std::make_unique<api::ApiClient>(settings);
    // Waits between retries return at once, so tests with injected faults take no real waiting
    // time.
    client->set_pause_function([](std::chrono::milliseconds) {});
    client->login(standin::kBranchUser, standin::kBranchPassword);
    database = testing::open_category_database(folder.path() / "db.sqlite");
    service = std::make_unique<SalesDataService>(*client, *database);
    // Service and screen each have a clock of their own, and both are fixed to the same day.
    // Otherwise the month limit 2024-07 in the expected warnings would move with the machine's
    // date.
    service->set_today([] { return store::CalendarDate{std::chrono::year{2024}, std::chrono::July, std::chrono::day{15}}; });
    screen = new SalesStatisticsFrame(nullptr, *service, *client);
    screen->set_today([] { return QDate(2024, 7, 15); });
    screen->set_dialogs(&dialogs);
    screen->build();
  }
  // Runs before the fixture's members are destroyed, so the screen goes while the service, client
  // and dialogs it was given still exist. It was created without a Qt parent, so nothing else
  // deletes it.
  void TearDown() override { delete screen; }

  void pick(const QString& start_year, const QString& start_month, const QString& end_year, const QString& end_month) {
    screen->start_year_box()->setCurrentText(start_year);
    screen->start_month_box()->setCurrentText(start_month);
    screen->end_year_box()->setCurrentText(end_year);
    screen->end_month_box()->setCurrentText(end_month);
  }
  // Counts one path only, so the login in SetUp does not show up in the figures.
  std::size_t requests() { return standin.requests_to(kCategorySalesPath).size(); }
  gui::ReportTableModel& model() { return *screen->table()->report_model(); }
  // Finds the column by its heading, so a test does not depend on column order. A heading the
  // table lacks gives column -1 and therefore no cell.
  QString cell(int row, const char* heading) {
    return model().data(model().index(row, model().headings().indexOf(QString::fromUtf8(heading)))).toString();
  }

  standin::StandinServer standin;
  tabrix::testing::TempDir folder;
  std::unique_ptr<api::ApiClient> client;
  std::unique_ptr<store::DatabaseManager> database;
  std::unique_ptr<SalesDataService> service;
  ScriptedDialogs dialogs;
  SalesStatisticsFrame* screen = nullptr;
};

TEST_F(SalesStatisticsFrameTest, RefusesRangesThatCannotBeReported) {
  // Seven entries starting at 2019; the last case below needs 2025 to be among them, a year past
  // the fixed clock.
  EXPECT_EQ(screen->start_year_box()->count(), 7);
  EXPECT_EQ(screen->start_year_box()->itemText(0), "2019");
  EXPECT_EQ(screen->end_month_box()->currentText(), "07");
  struct Case {
    QString start_year, start_month, end_year, end_month, warning;
  };
  // In order: start after end, end past the current month, and a range in next year. The last has
  // month 01, which is below 07, so a check that compared month numbers without the year would let
  // it through.
  const Case cases[] = {
      {"2024", "05", "2024", "04", "开始月份不能晚于结束月份。"},
      {"2024", "05", "2024", "08", "结束月份不能大于当前月份（2024-07）。"},
      {"2025", "01", "2025", "01", "结束月份不能大于当前月份（2024-07）。"},
  };
  for (const auto& c : cases) {
    pick(c.start_year, c.start_month, c.end_year, c.end_month);
    screen->download_button()->click();
    ASSERT_NE(dialogs.last(), nullptr);
    EXPECT_EQ(dialogs.last()->kind, ScriptedDialogs::Kind::Warning);
    EXPECT_EQ(dialogs.last()->title, "提示");
    EXPECT_EQ(dialogs.last()->text, c.warning);
  }
  // A download started by mistake would run in the background, so the count means something only
  // after the jobs have ended.
  gui::wait_for_background_jobs();
  EXPECT_EQ(requests(), 0u);
}

TEST_F(SalesStatisticsFrameTest, DownloadsRendersAndRefreshesWithoutNetwork) {
  EXPECT_FALSE(screen->category_entry()->isEnabled());
  pick("2024", "05", "2024", "05");
  screen->download_button()->click();
  gui::wait_for_background_jobs();
  // One request for each of the 31 days of May, for the single store.
  EXPECT_EQ(requests(), 31u);
  EXPECT_TRUE(screen->category_entry()->isEnabled());  // the whole range is marked now

  // Kept for the comparison after re-rounding. At least three rows are required, so two categories
  // stand above the total and the order check below has a pair to compare.
  const int lines = model().rowCount();
  ASSERT_GT(lines, 2);
  EXPECT_EQ(screen->status_line()->text(),
            QStringLiteral("2024-05 至 2024-05 共 %1 个分类（含合计行）").arg(lines - 1));
  // Codes ascending as text, the total row last with its own look.
  for (int row = 1; row + 1 < lines; ++row) EXPECT_LE(cell(row - 1, "分类编号"), cell(row, "分类编号"));
  EXPECT_EQ(cell(lines - 1, "分类名称"), "总计");
  EXPECT_EQ(model().data(model().index(lines - 1, 0), Qt::BackgroundRole).value<QColor>(), QColor("#fff3cd"));
  EXPECT_NE(model().data(model().index(0, 0), Qt::BackgroundRole).value<QColor>(), QColor("#fff3cd"));

  // Fewer decimal places: the same rows re-rounded from the database, no request.
  screen->decimal_places_spinbox()->setValue(0);
  // Still the 31 of the download, which shows that the new rounding was served from stored data.
  EXPECT_EQ(requests(), 31u);
  EXPECT_EQ(model().rowCount(), lines);
  for (int row = 0; row < lines; ++row) EXPECT_FALSE(cell(row, "总金额").contains('.')) << row;

  // The filter narrows the next run to one category name, whole-name match.
  const QString name = cell(0, "分类名称");
  // The blanks around the name are deliberate: they have to be ignored, or a whole-name match
  // would find no category.
  screen->category_entry()->setText(QStringLiteral("  ") + name + QStringLiteral(" "));
  screen->download_button()->click();
  gui::wait_for_background_jobs();
  EXPECT_EQ(cell(0, "分类名称"), name);
  EXPECT_EQ(cell(model().rowCount() - 1, "分类名称"), "总计");

  // Export: the proposed name, the file written, the box.
  const auto path = folder.path() / "out.csv";
  // The path is queued before the click, because the scripted save dialog takes its answer from
  // here.
  dialogs.paths.push_back(QString::fromStdString(path.string()));
  screen->export_button()->click();
  // A reference, not a copy, so the entries added by the second export below are seen through it
  // as well.
  const auto& shown = dialogs.shown;
  // An export leaves two entries, the save dialog and then the result box. The size is asserted
  // first because size() - 2 is unsigned and would wrap around on a shorter list.
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[shown.size() - 2].kind, ScriptedDialogs::Kind::SaveFile);
  EXPECT_EQ(shown[shown.size() - 2].text,
            QString::fromStdString(client->auth().store_name) + "_销售分类统计_2024-05_2024-05.csv");
  EXPECT_EQ(shown.back().text, "导出成功。");
  EXPECT_TRUE(std::filesystem::exists(path));

  // "导出Excel": the same rows as a workbook, figures as numbers; a name without extension gets ".xlsx".
  const auto book = folder.path() / "out";
  dialogs.paths.push_back(QString::fromStdString(book.string()));
  screen->excel_button()->click();
  EXPECT_EQ(shown[shown.size() - 2].title, "导出Excel");
  EXPECT_EQ(shown[shown.size() - 2].text,
            QString::fromStdString(client->auth().store_name) + "_销售分类统计_2024-05_2024-05.xlsx");
  EXPECT_EQ(shown.back().text, "导出成功。");
  // Compared with the CSV written above, so both exports have to carry the same rows.
  EXPECT_GT(tabrix::testing::expect_workbook_shows_csv(book.string() + ".xlsx", path.string()), 0);
}

TEST_F(SalesStatisticsFrameTest, RedownloadAsksFirstAndFailuresReachStatusAndBox) {
  pick("2024", "06", "2024", "06");
  dialogs.answers.push_back(gui::Answer::No);
  screen->redownload_button()->click();
  gui::wait_for_background_jobs();
  // Answering No must end the action before any request is sent.
  EXPECT_EQ(requests(), 0u);
  EXPECT_EQ(dialogs.last()->title, "确认重新下载");
  EXPECT_EQ(dialogs.last()->text,
            "确定要重新下载 2024-06 至 2024-06 的数据吗？\n\n这将清除已下载的数据并重新下载，可能需要较长时间。");

  standin.add_fault(kCategorySalesPath, {.kind = standin::FaultKind::NotJson});
  dialogs.answers.push_back(gui::Answer::Yes);
  screen->redownload_button()->click();
  gui::wait_for_background_jobs();
  // The action's prefix followed by the reason; status line and error box have to show the
  // identical text.
  const QString failure = "重新下载失败：销售数据接口返回非JSON格式，请稍后重试。";
  EXPECT_EQ(screen->status_line()->text(), failure);
  EXPECT_EQ(dialogs.last()->kind, ScriptedDialogs::Kind::Error);
  EXPECT_EQ(dialogs.last()->text, failure);
  // The button has to come back after a failure, or the user could not try again.
  EXPECT_TRUE(screen->download_button()->isEnabled());

  // Nothing to export yet.
  screen->export_button()->click();
  EXPECT_EQ(dialogs.last()->text, "请先下载并刷新数据。");
}

TEST_F(SalesStatisticsFrameTest, ChartFollowsTheTableAndItsTrendIsEachDaysReportTotal) {
  pick("2024", "05", "2024", "05");
  screen->download_button()->click();
  gui::wait_for_background_jobs();
  gui::ReportChartPanel& chart = *screen->chart_panel();

  // The ranking: the ten largest categories by 总金额 and "其他", figures as the table shows them.
  auto* pie = qobject_cast<QPieSeries*>(chart.chart()->series().value(0));
  // value(0) gives null for an empty series list and the cast gives null for another series type,
  // so this one check covers both.
  ASSERT_NE(pie, nullptr);
  const int categories = model().rowCount() - 1;
  // With 14 categories the pie has 10 + 1 = 11 slices; with 8 it has 8 and no rest slice.
  EXPECT_EQ(pie->count(), std::min(categories, 10) + (categories > 10 ? 1 : 0));
  QStringList amounts;
  for (int row = 0; row < categories; ++row) amounts << cell(row, "总金额");
  // The label is split at its double blank and the part after it compared as text, so the slice
  // must be rounded just as the table is.
  EXPECT_TRUE(amounts.contains(pie->slices().front()->label().section(QStringLiteral("  "), 1)));

  // The trend: one point per day, each the day's report total of the same store and places.
  chart.show_view(gui::ReportChartPanel::View::Trend);
  gui::wait_for_background_jobs();
  EXPECT_EQ(chart.trend_generation() > 0, true);
  auto* line = qobject_cast<QLineSeries*>(chart.chart()->series().value(0));
  ASSERT_NE(line, nullptr);
  ASSERT_EQ(line->count(), 31);
  for (int day = 1; day <= 31; ++day) {
    const std::string date = "2024-05-" + std::string(day < 10 ? "0" : "") + std::to_string(day);
    // Asks the service for each day alone, with 3 decimal places as the trend uses at this point.
    // The last row is the total; a day without rows has no total row either and counts as 0.
    const auto rows = service->get_aggregated_data(date, date, {}, 3);
    const std::string total = rows.empty() ? "0" : std::string(rows.back().get("总金额"));
    EXPECT_EQ(line->at(day - 1).y(), std::stod(total)) << date;
  }

  // Fewer places: the table and the trend re-round together.
  screen->decimal_places_spinbox()->setValue(0);
  gui::wait_for_background_jobs();
  // Looked up again because redrawing may have replaced the series the earlier pointer referred
  // to.
  line = qobject_cast<QLineSeries*>(chart.chart()->series().value(0));
  ASSERT_NE(line, nullptr);
  const auto first = service->get_aggregated_data("2024-05-01", "2024-05-01", {}, 0);
  EXPECT_EQ(line->at(0).y(), std::stod(std::string(first.back().get("总金额"))));

  // "导出图片": the shown chart as a PNG file.
  const auto png = folder.path() / "chart";
  dialogs.paths.push_back(QString::fromStdString(png.string()));
  chart.export_button()->click();
  EXPECT_EQ(dialogs.shown[dialogs.shown.size() - 2].title, "导出图片");
  EXPECT_EQ(dialogs.last()->text, "导出成功。");
  std::ifstream file(png.string() + ".png", std::ios::binary);
  // Starts as eight zero bytes, so a file that is missing or too short fails the comparison with
  // the PNG signature.
  std::string header(8, '\0');
  file.read(header.data(), 8);
  EXPECT_EQ(header, std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST_F(SalesStatisticsFrameTest, StopHalfWayKeepsFinishedDaysAndTheNextRunCompletesTheRange) {
  // Days 1-10 are cached. The first attempt for day 11 fails once, and while the client waits to
  // retry, "停止下载" is pressed: day 11 still finishes, nothing after it starts.
  service->ensure_daily_data("2024-05-01", "2024-05-10");
  // Forgets the requests of the ten cached days, so the counts below start from zero.
  standin.clear_requests();
  standin.add_fault(kCategorySalesPath, {.kind = standin::FaultKind::HttpError, .times = 1});
  // The pause function is called between attempts, which places the stop exactly between the
  // failure of day 11 and its retry.
  client->set_pause_function([this](std::chrono::milliseconds) { screen->progress_panel()->request_stop(); });
  pick("2024", "05", "2024", "05");
  screen->download_button()->click();
  // Checked before waiting for the job, while the download still counts as running on the screen.
  EXPECT_FALSE(screen->progress_panel()->isHidden());
  EXPECT_FALSE(screen->download_button()->isEnabled());
  gui::wait_for_background_jobs();

  EXPECT_TRUE(screen->progress_panel()->isHidden());
  EXPECT_TRUE(screen->download_button()->isEnabled());
  // 11 is the ten cached days plus day 11; 31 - 11 leaves 20.
  EXPECT_EQ(screen->status_line()->text(), QStringLiteral("已停止下载：已完成 11 / 31 店日，其余 20 店日未下载。"));
  EXPECT_TRUE(dialogs.shown.empty());  // a stop is no failure
  EXPECT_EQ(model().rowCount(), 0);
  // Both requests belong to day 11: the failed attempt and its retry.
  EXPECT_EQ(requests(), 2u);
  EXPECT_TRUE(service->is_range_downloaded("2024-05-01", "2024-05-11", {}));
  EXPECT_FALSE(service->is_range_downloaded("2024-05-12", "2024-05-12", {}));

  // Without this reset, a retry in the second run would press stop again.
  client->set_pause_function([](std::chrono::milliseconds) {});
  screen->download_button()->click();
  gui::wait_for_background_jobs();
  // The 2 from before plus one for each of the days 12 to 31; the finished days are not requested
  // again.
  EXPECT_EQ(requests(), 2u + 20u);
  EXPECT_TRUE(service->is_range_downloaded("2024-05-01", "2024-05-31", {}));
  EXPECT_GT(model().rowCount(), 1);
}

}  // namespace
}  // namespace tabrix::reports::category
