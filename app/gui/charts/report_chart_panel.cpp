/*
 * Draws a report's figures as a ranking or a daily trend and saves the shown chart as a PNG.
 * Ranking items arrive already picked, while trend data comes from a stored function that runs on
 * a worker once the trend is shown; its result is kept, so changing the line mode needs no second
 * read. A generation number, raised whenever the source is replaced or cleared, tells results of
 * an older source from current ones. The two combo boxes hold the view state, and their change
 * signals lead to redraw(), which puts a new QChart into the view.
 */
#include "app/gui/charts/report_chart_panel.h"

#include <algorithm>

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLineSeries>
#include <QPieSeries>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QValueAxis>
#include <QVBoxLayout>

#include "app/gui/background_job.h"
#include "app/gui/base_menu_frame.h"
#include "app/gui/dialogs.h"
#include "app/gui/store_text.h"
#include "app/gui/store_selection_mixin.h"
#include "app/gui/qt_text.h"
#include "app/gui/styles.h"
#include "api/api_client.h"
#include "store/decimal.h"
#include "store/number_format.h"

namespace tabrix::gui {

namespace {

constexpr int kLabelCharacters = 12;

// The ellipsis counts towards the limit: a 12-character label stays whole, a 13-character one
// becomes its first 11 characters plus the ellipsis.
QString shortened(const QString& label) {
  return label.size() > kLabelCharacters ? label.left(kLabelCharacters - 1) + QChar(0x2026) : label;
}

double drawn(const QString& figure) { return figure.toDouble(); }  // for drawing only

// Local midnight of the day in milliseconds, the unit QDateTimeAxis positions points by. The axis
// range is built back from these values in local time too, so points and range agree.
qint64 day_position(const std::string& day) {
  return QDateTime(QDate::fromString(QString::fromStdString(day), Qt::ISODate), QTime(0, 0)).toMSecsSinceEpoch();
}

}  // namespace

// Ranks on Decimal values but hands out the row's own figure text, so the chart shows what the
// table shows. With figures 5, 9, 9, 2 and a count of 2, the result is both 9s, and with
// other_label a third item of 5 + 2 = 7.
std::vector<ChartItem> largest_items(const std::vector<store::ReportRow>& rows, const std::string& label_heading,
                                     const std::string& figure_heading, std::size_t count,
                                     const std::function<bool(const store::ReportRow&)>& is_total,
                                     const std::optional<QString>& other_label) {
  struct Ranked {
    // Points into the caller's rows, which stay unchanged for the whole call.
    const store::ReportRow* row;
    store::Decimal figure;
  };
  std::vector<Ranked> ranked;
  for (const auto& row : rows) {
    if (is_total && is_total(row)) continue;
    ranked.push_back({&row, store::_to_decimal(row.get(figure_heading))});
  }
  // The swapped comparison sorts downwards, and the stable sort keeps rows with equal figures in
  // table order.
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) { return b.figure < a.figure; });
  std::vector<ChartItem> items;
  store::Decimal others;
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    if (i < count) {
      items.push_back({q(ranked[i].row->get(label_heading)), q(ranked[i].row->get(figure_heading))});
    } else {
      others += ranked[i].figure;
    }
  }
  // With exactly count rows or fewer nothing is left over, so no item for the others is added.
  if (other_label && ranked.size() > count) {
    items.push_back({*other_label, QString::fromStdString(store::_decimal_to_display(others))});
  }
  return items;
}

std::map<std::string, QString> chart_store_names(const SelectedStores& stores, const api::ApiClient& client) {
  std::map<std::string, QString> names;
  // A list that is present but empty also returns here, giving an empty map; the login context is
  // asked only when there is no list at all.
  if (stores.stores) {
    for (const auto& record : *stores.stores) {
      names[store_field(record, "id")] = store_display_name(record);
    }
    return names;
  }
  try {
    const auto context = client.auth();
    names[context.store_id] = QString::fromStdString(context.store_name);
  } catch (const std::exception&) {
    // Not logged in: the lines keep their store ids.
  }
  return names;
}

ReportChartPanel::ReportChartPanel(BaseMenuFrame& screen, Ranking ranking, const QString& ranking_title,
                                   const QString& trend_title)
    : QWidget(&screen),
      screen_(screen),
      ranking_(ranking),
      ranking_title_(ranking_title),
      trend_title_(trend_title),
      view_box_(new QComboBox(this)),
      mode_box_(new QComboBox(this)),
      export_button_(new QPushButton(QStringLiteral("导出图片"), this)),
      note_(new QLabel(this)),
      view_(new QChartView(new QChart, this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* controls = new QHBoxLayout;
  // The item order is a contract: view(), show_view(), set_per_store() and draw_trend() rely on
  // index 1 being the trend and the per-store mode. Filling the boxes before the signals are
  // connected keeps the first index change from starting a redraw.
  view_box_->addItems({ranking_title_, trend_title_});
  mode_box_->addItems({QStringLiteral("所选店铺合计"), QStringLiteral("每家店铺一条线（最多10家）")});
  mode_box_->setEnabled(false);
  set_style_class(export_button_, style::SecondaryAction);
  note_->setFont(ui_font(8));
  controls->addWidget(view_box_);
  controls->addWidget(mode_box_);
  controls->addWidget(note_, 1);
  controls->addWidget(export_button_);
  layout->addLayout(controls);
  view_->setRenderHint(QPainter::Antialiasing);
  layout->addWidget(view_, 1);

  connect(view_box_, &QComboBox::currentIndexChanged, this, [this](int) {
    mode_box_->setEnabled(view() == View::Trend);
    redraw();
  });
  connect(mode_box_, &QComboBox::currentIndexChanged, this, [this](int) { redraw(); });
  connect(export_button_, &QPushButton::clicked, this, [this] { export_image(); });
}

ReportChartPanel::~ReportChartPanel() = default;

QChart* ReportChartPanel::chart() const { return view_->chart(); }

ReportChartPanel::View ReportChartPanel::view() const {
  return view_box_->currentIndex() == 1 ? View::Trend : View::Ranking;
}

// Only moves the combo box; the redraw follows from its signal, so asking for the view already
// shown does nothing.
void ReportChartPanel::show_view(View view) { view_box_->setCurrentIndex(view == View::Trend ? 1 : 0); }

void ReportChartPanel::set_per_store(bool per_store) { mode_box_->setCurrentIndex(per_store ? 1 : 0); }

void ReportChartPanel::set_ranking(std::vector<ChartItem> items) {
  items_ = std::move(items);
  // While the trend is shown the items are just stored; switching back to the ranking draws them.
  if (view() == View::Ranking) redraw();
}

void ReportChartPanel::set_trend_source(std::function<reports::DailySeries()> source,
                                        std::map<std::string, QString> names) {
  trend_source_ = std::move(source);
  names_ = std::move(names);
  // Dropping the kept series forces a fresh read, and the new generation makes a result still
  // under way for the previous source count as stale.
  series_.reset();
  ++generation_;
  if (view() == View::Trend) redraw();
}

void ReportChartPanel::clear() {
  items_.clear();
  trend_source_ = {};
  series_.reset();
  ++generation_;
  // Leaves an empty chart in either view: the ranking has no items, and request_trend() returns at
  // once without a source.
  redraw();
}

void ReportChartPanel::redraw() {
  // Cleared first, because the drawing or reading below may write a new note.
  note_->clear();
  if (view() == View::Ranking) {
    draw_ranking();
  } else if (series_) {
    draw_trend(*series_);
  } else {
    // An empty chart stands in while the worker reads, so the previous view's chart is not taken
    // for the trend.
    replace_chart(new QChart);
    request_trend();
  }
}

void ReportChartPanel::replace_chart(QChart* chart) {
  chart->setTitleFont(ui_font(10, true));
  QChart* old = view_->chart();
  view_->setChart(chart);
  delete old;  // the view releases the chart it had
}

void ReportChartPanel::draw_ranking() {
  auto* chart = new QChart;
  chart->setTitle(ranking_title_);
  if (ranking_ == Ranking::Pie) {
    auto* pie = new QPieSeries(chart);
    for (const auto& item : items_) {
      // The label carries the figure's original text; the double only sets the size of the slice.
      QPieSlice* slice = pie->append(shortened(item.label) + QStringLiteral("  ") + item.figure, drawn(item.figure));
      slice->setLabelVisible(true);
    }
    chart->addSeries(pie);
    chart->legend()->setAlignment(Qt::AlignRight);
  } else {
    // Horizontal bars, the largest on top.
    auto* set = new QBarSet(ranking_title_, chart);
    QStringList labels;
    // The category axis runs from bottom to top, so items go in backwards: 9, 5, 2 are added as 2,
    // 5, 9 and the 9 ends up on top. Values and labels are filled in the same loop because they
    // are matched by position.
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
      *set << drawn(it->figure);
      labels << shortened(it->label);
    }
    auto* bars = new QHorizontalBarSeries(chart);
    bars->append(set);
    bars->setLabelsVisible(true);
    chart->addSeries(bars);
    auto* categories = new QBarCategoryAxis(chart);
    categories->append(labels);
    // An axis has to belong to the chart before a series can be attached to it.
    chart->addAxis(categories, Qt::AlignLeft);
    bars->attachAxis(categories);
    auto* values = new QValueAxis(chart);
    chart->addAxis(values, Qt::AlignBottom);
    bars->attachAxis(values);
    values->applyNiceNumbers();
    chart->legend()->setVisible(false);
  }
  replace_chart(chart);
}

void ReportChartPanel::request_trend() {
  // One read at a time: the flag is set and cleared on the UI thread only, so it needs no lock. A
  // source that changes during a read is picked up when that read's result arrives.
  if (!trend_source_ || trend_pending_) return;
  trend_pending_ = true;
  note_->setText(QStringLiteral("正在读取每日数据..."));
  const int generation = generation_;
  // The worker calls its own copy of the source, so the member may be replaced meanwhile. It uses
  // the captured panel pointer only inside posted functions, which are dropped once the panel is
  // gone.
  run_in_background(this, [this, source = trend_source_, generation](const UiPoster& post) {
    try {
      auto series = source();
      post([this, series = std::move(series), generation] {
        // Must be cleared before the generation check, or the repeated request below would return
        // without reading.
        trend_pending_ = false;
        // For example, a read started at generation 3 comes back after set_trend_source() raised
        // it to 4: the result is thrown away and the current source is read instead.
        if (generation != generation_) {
          if (view() == View::Trend) request_trend();  // the table changed meanwhile
          return;
        }
        series_ = series;
        generation_drawn_ = generation;
        if (view() == View::Trend) draw_trend(*series_);
      });
    } catch (const std::exception& error) {
      // The text is built here because the exception no longer exists when the posted function
      // runs.
      const QString text = QStringLiteral("读取每日数据失败：") + QString::fromUtf8(error.what());
      post([this, text] {
        trend_pending_ = false;
        note_->setText(text);
      });
    }
  });
}

void ReportChartPanel::draw_trend(const reports::DailySeries& series) {
  auto* chart = new QChart;
  chart->setTitle(trend_title_);
  // Points at figure lists inside series, so series must outlive the drawing; nothing is copied.
  std::vector<std::pair<QString, const std::vector<std::string>*>> lines;
  // Without per-store data the combined line is drawn even if the per-store mode is chosen.
  const bool per_store = mode_box_->currentIndex() == 1 && !series.stores.empty();
  if (per_store) {
    for (std::size_t i = 0; i < series.stores.size() && i < kMaxStoreLines; ++i) {
      const auto name = names_.find(series.stores[i].store_id);
      lines.emplace_back(name != names_.end() ? name->second : QString::fromStdString(series.stores[i].store_id),
                         &series.stores[i].figures);
    }
    if (series.stores.size() > kMaxStoreLines) {
      note_->setText(QStringLiteral("共 %1 家店铺，只画前 %2 家。").arg(series.stores.size()).arg(kMaxStoreLines));
    }
  } else {
    lines.emplace_back(QStringLiteral("合计"), &series.combined);
  }
  auto* x_axis = new QDateTimeAxis(chart);
  x_axis->setFormat(QStringLiteral("MM-dd"));
  // One tick per day up to eight: 5 days ask for 5 ticks, 30 days for 8.
  x_axis->setTickCount(std::min<int>(static_cast<int>(series.days.size()), 8));
  auto* y_axis = new QValueAxis(chart);
  chart->addAxis(x_axis, Qt::AlignBottom);
  chart->addAxis(y_axis, Qt::AlignLeft);
  // Starting both at 0 keeps the zero line in the range: values from 120 to 300 give 0 to 300, not
  // 120 to 300.
  double low = 0, high = 0;
  std::vector<qint64> positions;
  positions.reserve(series.days.size());
  for (const auto& day : series.days) positions.push_back(day_position(day));
  for (const auto& [name, figures] : lines) {
    auto* line = new QLineSeries(chart);
    line->setName(name);
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(figures->size()));
    // Stops at the shorter of the two lists, so a figure without a day is left out.
    for (std::size_t d = 0; d < figures->size() && d < positions.size(); ++d) {
      const double value = drawn(QString::fromStdString((*figures)[d]));
      low = std::min(low, value);
      high = std::max(high, value);
      points.append(QPointF(static_cast<double>(positions[d]), value));
    }
    line->replace(points);  // one update for the whole line
    chart->addSeries(line);
    line->attachAxis(x_axis);
    line->attachAxis(y_axis);
  }
  if (!positions.empty()) {
    // Takes the first and last day as the ends, which relies on the days being in ascending order.
    x_axis->setRange(QDateTime::fromMSecsSinceEpoch(positions.front()),
                     QDateTime::fromMSecsSinceEpoch(positions.back()));
  }
  // All-zero figures would give an empty range, so the top becomes 1 then.
  y_axis->setRange(low, high > low ? high : low + 1);
  y_axis->applyNiceNumbers();
  chart->legend()->setVisible(lines.size() > 1);
  replace_chart(chart);
}

std::optional<QString> ReportChartPanel::save_png(const QString& path) {
  // Captures the chart view as it is on screen, so the picture has the widget's current size.
  const QPixmap picture = view_->grab();
  // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
  // export leaves an existing picture as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  if (!picture.save(&file, "PNG")) {
    file.cancelWriting();
    return QStringLiteral("无法生成图片");
  }
  if (!file.commit()) return file.errorString();
  return std::nullopt;
}

void ReportChartPanel::export_image() {
  Dialogs& dialogs = screen_.dialogs();
  if (items_.empty() && !trend_source_) {
    dialogs.information(this, QStringLiteral("提示"), QStringLiteral("请先下载并刷新数据。"));
    return;
  }
  auto path = dialogs.save_file(this, QStringLiteral("导出图片"), export_name_ + QStringLiteral(".png"),
                                QStringLiteral("PNG 图片 (*.png);;所有文件 (*.*)"));
  if (!path || path->isEmpty()) return;
  // Only a name without a suffix is completed: "chart" becomes "chart.png", while "chart.v2"
  // stays. The content is PNG either way.
  if (QFileInfo(*path).suffix().isEmpty()) *path += QStringLiteral(".png");
  if (const auto failure = save_png(*path)) {
    dialogs.error(this, QStringLiteral("错误"), QStringLiteral("导出失败：") + *failure);
    return;
  }
  dialogs.information(this, QStringLiteral("提示"), QStringLiteral("导出成功。"));
}

// addTab() reparents both widgets, so the tabs own them from here on.
ReportTabs::ReportTabs(QWidget* parent, QWidget* table_area, ReportChartPanel* chart) : QTabWidget(parent) {
  addTab(table_area, QStringLiteral("表格"));
  addTab(chart, QStringLiteral("图表"));
}

}  // namespace tabrix::gui

#include "moc_report_chart_panel.cpp"  // meta-object code built here, not in a unit that parses Qt again
