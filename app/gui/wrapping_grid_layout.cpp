/*
 * Turns the cells of a QGridLayout into lines that wrap like text. grid_row_units() sorts the
 * visible items and groups those that must stay together; arrange() breaks each grid row's units
 * into lines and, when given a list, also works out the item rectangles. sizeHint(), the
 * height-for-width queries and setGeometry() all go through arrange(), so the height reported for
 * a width comes from the same line breaks that place the items. Nothing is cached: each call
 * starts from the current size hints.
 */
#include "app/gui/wrapping_grid_layout.h"

#include <algorithm>

#include <QLabel>
#include <QWidget>

namespace tabrix::gui {

// Widgets that never part: a field label with its control, or a unit's short labels.
struct WrappingGridLayout::Unit {
  // Borrowed pointers: the items still belong to the layout.
  std::vector<QLayoutItem*> items;
  // Includes the spacing between the unit's own items, but none around it.
  int width = 0;
  int height = 0;
  bool at_right_end = false;
};

namespace {

QLabel* label_of(QLayoutItem* item) { return qobject_cast<QLabel*>(item->widget()); }

bool is_field_label(QLayoutItem* item) {
  const QLabel* label = label_of(item);
  if (label == nullptr) return false;
  const QString text = label->text().trimmed();
  // Accepts the full-width colon (U+FF1A) as well as the ASCII one.
  return text.endsWith(QChar(0xFF1A)) || text.endsWith(QLatin1Char(':'));
}

// A line may end between these two neighbours.
bool may_break_between(QLayoutItem* before, QLayoutItem* after) {
  if (is_field_label(after)) return true;
  // A plain label holds on to both neighbours: in edit, "年", combo neither gap may break, while
  // two adjacent non-labels may part.
  return label_of(before) == nullptr && label_of(after) == nullptr;
}

}  // namespace

WrappingGridLayout::WrappingGridLayout(QWidget* parent) : QGridLayout(parent) {}

std::vector<std::vector<WrappingGridLayout::Unit>> WrappingGridLayout::grid_row_units() const {
  struct Cell {
    int row;
    int column;
    QLayoutItem* item;
  };
  std::vector<Cell> cells;
  for (int index = 0; index < count(); ++index) {
    QLayoutItem* item = itemAt(index);
    if (item == nullptr || item->isEmpty()) continue;  // hidden widgets take no room
    int row = 0, column = 0, row_span = 0, column_span = 0;
    getItemPosition(index, &row, &column, &row_span, &column_span);
    cells.push_back({row, column, item});
  }
  std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });

  // Stays at columnCount() when no column stretches, so that no cell counts as right-end.
  int first_stretched_column = columnCount();
  for (int column = 0; column < columnCount(); ++column) {
    if (columnStretch(column) > 0) {
      first_stretched_column = column;
      break;
    }
  }

  // A style may leave the spacing undefined as a negative number, which would shrink the widths.
  const int spacing = std::max(0, horizontalSpacing());
  std::vector<std::vector<Unit>> rows;
  for (size_t index = 0; index < cells.size(); ++index) {
    const Cell& cell = cells[index];
    const bool new_row = index == 0 || cells[index - 1].row != cell.row;
    if (new_row) rows.emplace_back();
    std::vector<Unit>& units = rows.back();
    const bool at_right_end = cell.column >= first_stretched_column;
    // Right-end cells of a grid row all join into one unit, which comes last because the cells are
    // sorted by column; a left cell never joins it.
    const bool joins_previous = !new_row && !units.empty() && units.back().at_right_end == at_right_end &&
                                (at_right_end || !may_break_between(cells[index - 1].item, cell.item));
    if (!joins_previous) {
      units.push_back(Unit{});
      units.back().at_right_end = at_right_end;
    }
    Unit& unit = units.back();
    const QSize hint = cell.item->sizeHint();
    unit.width += (unit.items.empty() ? 0 : spacing) + hint.width();
    unit.height = std::max(unit.height, hint.height());
    unit.items.push_back(cell.item);
  }
  return rows;
}

int WrappingGridLayout::arrange(int width, std::vector<Placement>* placements) const {
  const QMargins margins = contentsMargins();
  const int available = std::max(0, width - margins.left() - margins.right());
  const int spacing = std::max(0, horizontalSpacing());
  const int line_spacing = std::max(0, verticalSpacing());

  // Points into rows below, which must stay alive and unchanged while lines is in use.
  struct Line {
    std::vector<const Unit*> units;
    int width = 0;
    int height = 0;
  };
  const std::vector<std::vector<Unit>> rows = grid_row_units();
  std::vector<Line> lines;
  for (const std::vector<Unit>& row_units : rows) {
    lines.emplace_back();  // every grid row starts on a line of its own
    for (const Unit& unit : row_units) {
      Line* line = &lines.back();
      // The first unit is taken even when it is too wide, so no line is left empty in front of it.
      // With 230 available and spacing 6, units of 100 and 120 share a line (226); a further 90
      // would need 322 and starts the next.
      if (!line->units.empty() && line->width + spacing + unit.width > available) {
        lines.emplace_back();
        line = &lines.back();
      }
      line->width += (line->units.empty() ? 0 : spacing) + unit.width;
      line->height = std::max(line->height, unit.height);
      line->units.push_back(&unit);
    }
  }

  int y = margins.top();
  bool first_line = true;
  for (const Line& line : lines) {
    if (line.units.empty()) continue;
    if (!first_line) y += line_spacing;
    first_line = false;
    if (placements != nullptr) {
      int x = margins.left();
      for (const Unit* unit : line.units) {
        // Right-end units start where they end flush with the right edge.
        if (unit->at_right_end) x = std::max(x, margins.left() + available - unit->width);
        for (QLayoutItem* item : unit->items) {
          const QSize hint = item->sizeHint();
          const int height = std::min(hint.height(), line.height);
          // Centred vertically: an item 24 high on a line of 30 sits 3 below the line's top.
          placements->push_back({item, QRect(x, y + (line.height - height) / 2, hint.width(), height)});
          x += hint.width() + spacing;
        }
      }
    }
    y += line.height;
  }
  return y + margins.bottom();
}

QSize WrappingGridLayout::sizeHint() const {
  const QMargins margins = contentsMargins();
  const int spacing = std::max(0, horizontalSpacing());
  int widest_row = 0;
  for (const std::vector<Unit>& row_units : grid_row_units()) {
    int row_width = 0;
    for (const Unit& unit : row_units) row_width += (row_width == 0 ? 0 : spacing) + unit.width;
    widest_row = std::max(widest_row, row_width);
  }
  const int width = widest_row + margins.left() + margins.right();
  // At this width even the widest row just fits, so the height is that of one line per grid row.
  return {width, arrange(width, nullptr)};
}

QSize WrappingGridLayout::minimumSize() const {
  const QMargins margins = contentsMargins();
  int widest_unit = 0;
  int height = 0;
  for (const std::vector<Unit>& row_units : grid_row_units()) {
    int tallest = 0;
    for (const Unit& unit : row_units) {
      widest_unit = std::max(widest_unit, unit.width);
      tallest = std::max(tallest, unit.height);
    }
    // Counts one line per grid row; the extra height that wrapping needs is reported by
    // heightForWidth().
    height += (height == 0 ? 0 : std::max(0, verticalSpacing())) + tallest;
  }
  return {widest_unit + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

QSize WrappingGridLayout::maximumSize() const { return {QLAYOUTSIZE_MAX, QLAYOUTSIZE_MAX}; }

Qt::Orientations WrappingGridLayout::expandingDirections() const { return Qt::Horizontal; }

bool WrappingGridLayout::hasHeightForWidth() const { return true; }

int WrappingGridLayout::heightForWidth(int width) const { return arrange(width, nullptr); }

int WrappingGridLayout::minimumHeightForWidth(int width) const { return arrange(width, nullptr); }

void WrappingGridLayout::setGeometry(const QRect& rect) {
  // Calls QLayout's version, not QGridLayout's, which would spread the items over the grid cells;
  // this one only records the rectangle.
  QLayout::setGeometry(rect);
  std::vector<Placement> placements;
  arrange(rect.width(), &placements);
  // arrange() works from an origin of 0,0, so the bar's own position is added here.
  for (const Placement& placement : placements) placement.item->setGeometry(placement.rect.translated(rect.topLeft()));
}

}  // namespace tabrix::gui
