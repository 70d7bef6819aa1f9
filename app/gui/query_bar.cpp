/*
 * Makes the search frame, its right-aligned labels and a small grey text line, with each label's
 * minimum width measured from its font rather than fixed in pixels.
 */
#include "app/gui/query_bar.h"

#include <QFontMetrics>
#include <QGridLayout>

#include "app/gui/styles.h"
#include "app/gui/wrapping_grid_layout.h"

namespace tabrix::gui {

int char_width(const QWidget* widget, int n) {
  // The digit 0 serves as the measure and 12 pixels are added once, not per character: with a zero
  // 7 pixels wide, n = 8 gives 7 * 8 + 12 = 68.
  return QFontMetrics(widget->font()).horizontalAdvance(QLatin1Char('0')) * n + 12;
}

QLabel* make_search_label(QWidget* parent, const QString& text, int width_chars) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setMinimumWidth(char_width(label, width_chars));
  return label;
}

QueryBar::QueryBar(QWidget* parent) : QFrame(parent), grid_(new WrappingGridLayout(this)) {
  set_style_class(this, style::Search);
  grid_->setContentsMargins(10, 10, 10, 10);
  grid_->setHorizontalSpacing(6);
  grid_->setVerticalSpacing(8);
}

QLabel* QueryBar::add_label(int row, int column, const QString& text, int width_chars) {
  QLabel* label = make_search_label(this, text, width_chars);
  grid_->addWidget(label, row, column);
  return label;
}

StatusLine::StatusLine(QWidget* parent, const QString& text) : QLabel(text, parent) {
  setStyleSheet(QStringLiteral("color: #6c757d; font-size: 8pt;"));
  // Lets the user mark the text with the mouse and copy it.
  setTextInteractionFlags(Qt::TextSelectableByMouse);
}

}  // namespace tabrix::gui

#include "moc_query_bar.cpp"  // meta-object code built here, not in a unit that parses Qt again
