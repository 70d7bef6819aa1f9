#pragma once
// A grid for query bars that wraps instead of growing wider than its window.
//
// Screens place their controls with the usual QGridLayout calls (addWidget at a
// row and column, setColumnStretch). Each grid row is then laid out left to
// right in column order, every widget at its preferred width, and continues on
// a further line when the width runs out, so a bar never forces the window
// wider than its widest field.
//
// Lines break only between fields: a field label (text ending in a colon,
// "开始月份：") starts a field and keeps its control with it, and a short
// label such as "年" stays with its neighbours. Widgets at or after the first
// stretched column of a row sit at the right end of their line (the "导出CSV"
// button), and move to a line of their own, still right-aligned, when they do
// not fit beside the rest.
#include <QGridLayout>

#include <vector>

namespace tabrix::gui {

class WrappingGridLayout : public QGridLayout {
 public:
  explicit WrappingGridLayout(QWidget* parent = nullptr);

  QSize sizeHint() const override;
  // The widest field and the height of the tallest line: the bar can be that narrow.
  QSize minimumSize() const override;
  QSize maximumSize() const override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  int minimumHeightForWidth(int width) const override;
  void setGeometry(const QRect& rect) override;

 private:
  struct Placement {
    QLayoutItem* item;
    QRect rect;
  };
  // Places the visible items in a bar of this outer width; returns the total height.
  int arrange(int width, std::vector<Placement>* placements) const;
  struct Unit;
  std::vector<std::vector<Unit>> grid_row_units() const;
};

}  // namespace tabrix::gui
