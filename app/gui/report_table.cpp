/*
 * Turns report rows into table rows and shows them in a read-only table with striped rows and
 * highlighted totals. table_rows picks the cell texts in heading order, ReportTableModel holds
 * them and answers the view's questions role by role, and ReportTableView owns the model and fixes
 * the look. Headings and rows are stored separately, so the same heading list should be used for
 * both; the column count comes from the headings alone. Set the headings before the column widths.
 */
#include "app/gui/report_table.h"

#include <QFont>
#include <QHeaderView>

#include "app/gui/styles.h"

namespace tabrix::gui {

namespace {
const QColor kEvenRow(QStringLiteral("#f8f9fa"));
const QColor kOddRow(Qt::white);
}  // namespace

std::vector<TableRow> table_rows(const std::vector<store::ReportRow>& rows, const QStringList& headings,
                                 const std::function<bool(const store::ReportRow&)>& is_total) {
  std::vector<std::string> keys;
  keys.reserve(static_cast<size_t>(headings.size()));
  // The headings are converted to UTF-8 once here, not again for each row: 10,000 rows with 12
  // headings need 12 conversions instead of 120,000.
  for (const QString& heading : headings) keys.push_back(heading.toStdString());
  std::vector<TableRow> result;
  result.reserve(rows.size());
  for (const store::ReportRow& row : rows) {
    TableRow table_row;
    table_row.cells.reserve(headings.size());
    for (const std::string& key : keys) table_row.cells << QString::fromUtf8(row.get(key).data(), static_cast<qsizetype>(row.get(key).size()));
    // An empty is_total function marks no row as a total; calling it without this test would throw
    // std::bad_function_call.
    table_row.is_total = is_total && is_total(row);
    result.push_back(std::move(table_row));
  }
  return result;
}

ReportTableModel::ReportTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void ReportTableModel::set_headings(const QStringList& headings) {
  // The change has to sit between the begin and end calls, so that attached views drop their old
  // indexes and read the counts afresh.
  beginResetModel();
  headings_ = headings;
  endResetModel();
}

void ReportTableModel::set_rows(std::vector<TableRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

void ReportTableModel::clear_rows() { set_rows({}); }

int ReportTableModel::rowCount(const QModelIndex& parent) const {
  // A valid parent means a cell, and cells have no children in a flat table, so the count is 0
  // there.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ReportTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(headings_.size());
}

QVariant ReportTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  const TableRow& row = rows_[static_cast<size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      // A row may have fewer cells than there are headings: with 3 cells and 5 headings, columns 3
      // and 4 show empty text.
      return index.column() < row.cells.size() ? row.cells[index.column()] : QString();
    case Qt::BackgroundRole:
      // Tested before the stripes, so a total row has its own background at an even or odd
      // position.
      if (row.is_total) return total_look_.background;
      return index.row() % 2 == 0 ? kEvenRow : kOddRow;
    case Qt::ForegroundRole:
      if (row.is_total) return total_look_.foreground;
      return {};
    case Qt::FontRole:
      if (row.is_total && total_look_.bold) return ui_font(9, true);
      return {};
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(alignment_);
    default:
      return {};
  }
}

QVariant ReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  if (role == Qt::DisplayRole) return headings_[section];
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(alignment_);
  return {};
}

// The base class is built before model_, so this can already serve as the model's parent and will
// delete it.
ReportTableView::ReportTableView(QWidget* parent) : QTableView(parent), model_(new ReportTableModel(this)) {
  setModel(model_);
  set_style_class(this, style::ReportTable);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  verticalHeader()->setVisible(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(kRowHeight);
  horizontalHeader()->setHighlightSections(false);
}

void ReportTableView::set_column_widths(const std::vector<std::pair<QString, int>>& widths, int default_width) {
  const QStringList& headings = model_->headings();
  for (int column = 0; column < headings.size(); ++column) {
    int width = default_width;
    // The search does not stop at a match, so if a heading is listed twice the later width wins:
    // {"A", 60}, {"A", 80} gives 80. Listed headings that the model lacks are ignored.
    for (const auto& [heading, heading_width] : widths) {
      if (heading == headings[column]) width = heading_width;
    }
    setColumnWidth(column, width);
  }
}

}  // namespace tabrix::gui

#include "moc_report_table.cpp"  // meta-object code built here, not in a unit that parses Qt again
