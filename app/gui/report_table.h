#pragma once
// The report table every screen shows: a model over ordered rows of texts and
// a view with the shared look.
//
//   auto* table = new ReportTableView(this);
//   table->model()->set_headings({"序号", "商品名称", ...});
//   table->set_column_widths({{"序号", 60}, {"商品名称", 120}}, 90);
//   table->model()->set_rows(rows);       // TableRow{cells, is_total}
//
// Rows alternate #f8f9fa (even position from 0) and white; a total row keeps
// its own colours (#fff3cd on #856404, bold by default). Row height is fixed
// at 36: never resize rows to their contents (slow on 10,000 rows).
#include <functional>
#include <vector>

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>
#include <QTableView>

#include "store/report_row.h"

namespace tabrix::gui {

struct TableRow {
  QStringList cells;  // one text per heading, in heading order (missing cells show empty)
  bool is_total = false;
};

struct TotalRowLook {
  QColor background{QStringLiteral("#fff3cd")};
  QColor foreground{QStringLiteral("#856404")};
  bool bold = true;
};

// Report rows as table rows in the given heading order (a missing heading shows
// empty); is_total marks the total row, e.g. row.get("商品名称") == "总计".
std::vector<TableRow> table_rows(const std::vector<store::ReportRow>& rows, const QStringList& headings,
                                 const std::function<bool(const store::ReportRow&)>& is_total);

class ReportTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit ReportTableModel(QObject* parent = nullptr);

  void set_headings(const QStringList& headings);
  const QStringList& headings() const { return headings_; }
  // Replaces all rows at once (one model reset, however many rows).
  void set_rows(std::vector<TableRow> rows);
  void clear_rows();
  const std::vector<TableRow>& rows() const { return rows_; }
  void set_total_row_look(const TotalRowLook& look) { total_look_ = look; }
  void set_alignment(Qt::Alignment alignment) { alignment_ = alignment; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  QStringList headings_;
  std::vector<TableRow> rows_;
  TotalRowLook total_look_;
  Qt::Alignment alignment_ = Qt::AlignCenter;
};

class ReportTableView : public QTableView {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 36;

  explicit ReportTableView(QWidget* parent = nullptr);
  ReportTableModel* report_model() const { return model_; }
  // Width per heading; headings not listed get default_width.
  void set_column_widths(const std::vector<std::pair<QString, int>>& widths, int default_width);

 private:
  ReportTableModel* model_;
};

}  // namespace tabrix::gui
