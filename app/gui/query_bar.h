#pragma once
// The query bar at the top of a screen (white "Search" frame holding a grid)
// and the small grey status line under it.
//
//   auto* bar = new QueryBar(this);
//   int column = store_selection.create_controls(bar->grid(), 0, 0);   // store + decimals
//   bar->add_label(0, column++, "开始日期：");
//   bar->grid()->addWidget(date_edit, 0, column++);
//   auto* status = new StatusLine(this, "接口前缀：" + domain);
//
// The grid wraps (wrapping_grid_layout.h): when the window is narrow a row
// continues on a further line, in the same order, breaking only before a field
// label ("开始月份：") or between buttons; a stretched column pushes the
// widgets after it (the export button) to the right end.
#include <QFrame>
#include <QLabel>

class QGridLayout;

namespace tabrix::gui {

class QueryBar : public QFrame {
  Q_OBJECT
 public:
  explicit QueryBar(QWidget* parent);
  QGridLayout* grid() const { return grid_; }
  // A right-aligned "Search" label, width_chars characters wide (8 for the standard labels).
  QLabel* add_label(int row, int column, const QString& text, int width_chars = 8);

 private:
  QGridLayout* grid_;
};

// Grey (#6c757d) status text, "Microsoft YaHei" 8.
class StatusLine : public QLabel {
  Q_OBJECT
 public:
  explicit StatusLine(QWidget* parent, const QString& text = {});
};

// A label of width_chars characters, right-aligned (the query bar's label look).
QLabel* make_search_label(QWidget* parent, const QString& text, int width_chars = 8);

// Width in pixels of n average characters of the widget's font (entry and combobox widths).
int char_width(const QWidget* widget, int n);

}  // namespace tabrix::gui
