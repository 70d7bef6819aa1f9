#pragma once
// The "图表" view beside a report's table: a ranking of the table's rows (a pie of shares or
// bars of the largest figures) and a daily trend line from the report's per-day series
// (reports/shared/daily_series.h), one line per chosen store up to ten, or their sum.
// "导出图片" saves the shown chart as PNG.
//
// The chart follows the table and never computes figures of its own: the screen hands over
// the rows it rendered and, for the trend, a function returning the series of the same query
// (range, stores, places, filters). Adopting it (a few lines per screen):
//
//   chart_ = new ReportChartPanel(*this, ReportChartPanel::Ranking::Pie, "总金额占比", "每日总金额");
//   auto* tabs = new ReportTabs(this, table_, chart_);                  // "表格" | "图表"
//   body()->addWidget(tabs, 1);
//   ...after rendering rows on the UI thread:
//   chart_->set_ranking(largest_items(rows, "分类名称", "总金额", 10, is_total_row, "其他"));
//   chart_->set_trend_source([&service, query] { return service.get_daily_series(...); }, store_names);
//   chart_->set_export_name(default name without extension);
//
// The series is read on a worker when the trend is shown; drawing 365 days x 10 stores
// replaces whole point lists at once.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QTabWidget>
#include <QWidget>

#include "reports/shared/daily_series.h"
#include "store/report_row.h"

class QChart;
class QChartView;
class QComboBox;
class QPushButton;
class QLabel;

namespace tabrix::api {
class ApiClient;
}

namespace tabrix::gui {

class BaseMenuFrame;

// One slice or bar: a label and the figure as the table shows it.
struct ChartItem {
  QString label;
  QString figure;
  bool operator==(const ChartItem&) const = default;
};

// The `count` rows with the largest figure (total row left out), largest first; when
// other_label is given, one more item for all the others, their shown figures summed exactly.
std::vector<ChartItem> largest_items(const std::vector<store::ReportRow>& rows, const std::string& label_heading,
                                     const std::string& figure_heading, std::size_t count,
                                     const std::function<bool(const store::ReportRow&)>& is_total,
                                     const std::optional<QString>& other_label = std::nullopt);

struct SelectedStores;

// Store id -> "storeName" of the chosen stores; the context's own store when none are chosen.
std::map<std::string, QString> chart_store_names(const SelectedStores& stores, const api::ApiClient& client);

class ReportChartPanel : public QWidget {
  Q_OBJECT
 public:
  enum class Ranking { Pie, Bars };
  enum class View { Ranking, Trend };
  static constexpr std::size_t kMaxStoreLines = 10;

  ReportChartPanel(BaseMenuFrame& screen, Ranking ranking, const QString& ranking_title, const QString& trend_title);
  ~ReportChartPanel() override;

  void set_ranking(std::vector<ChartItem> items);
  // names: store id -> shown name. The source runs on a worker whenever the trend is shown.
  void set_trend_source(std::function<reports::DailySeries()> source, std::map<std::string, QString> names);
  // The proposed PNG name, without extension.
  void set_export_name(const QString& name) { export_name_ = name; }
  void clear();

  void show_view(View view);
  View view() const;
  void set_per_store(bool per_store);
  // Draws the trend of a series at once (the worker's result lands here).
  void draw_trend(const reports::DailySeries& series);
  // The "导出图片" flow: save dialog, PNG written whole or not at all, the boxes.
  void export_image();
  // Writes the shown chart as PNG; the reason when it cannot.
  std::optional<QString> save_png(const QString& path);

  QChartView* chart_view() const { return view_; }
  QChart* chart() const;
  QComboBox* view_box() const { return view_box_; }
  QComboBox* trend_mode_box() const { return mode_box_; }
  QPushButton* export_button() const { return export_button_; }
  // The trend's source ran and its lines are drawn (tests).
  int trend_generation() const { return generation_drawn_; }

 private:
  void redraw();
  void draw_ranking();
  void request_trend();
  void replace_chart(QChart* chart);

  BaseMenuFrame& screen_;
  Ranking ranking_;
  QString ranking_title_, trend_title_, export_name_;
  std::vector<ChartItem> items_;
  std::function<reports::DailySeries()> trend_source_;
  std::map<std::string, QString> names_;
  std::optional<reports::DailySeries> series_;
  int generation_ = 0;
  int generation_drawn_ = 0;
  bool trend_pending_ = false;

  QComboBox* view_box_;
  QComboBox* mode_box_;
  QPushButton* export_button_;
  QLabel* note_;
  QChartView* view_;
};

// "表格" and "图表" tabs around a screen's table area and its chart panel.
class ReportTabs : public QTabWidget {
  Q_OBJECT
 public:
  ReportTabs(QWidget* parent, QWidget* table_area, ReportChartPanel* chart);
};

}  // namespace tabrix::gui
