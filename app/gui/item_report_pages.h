#pragma once
// What the item report screens (item sales, item profit) share: report rows held in memory
// in display order (reports/shared/item_rows.h) shown page by page with running numbers and
// the total row on every page, and the export choice of all rows or the shown page.
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "app/gui/paging_bar.h"
#include "app/gui/report_table.h"
#include "store/report_row.h"

class QWidget;

namespace tabrix::gui {

class Dialogs;

// The table rows of one page: its data rows numbered across pages, then the total row.
std::vector<TableRow> item_page_table_rows(const std::vector<store::ReportRow>& display_rows, const PageWindow& window,
                                           const QStringList& headings);

// Asks "导出选项" (all rows, the shown page, or cancel): the rows to write and the file name
// suffix ("全部" or "第{page}页"), or nothing when cancelled.
struct ItemExport {
  std::vector<store::ReportRow> rows;
  QString suffix;
};
std::optional<ItemExport> ask_item_export(Dialogs& dialogs, QWidget* parent,
                                          const std::vector<store::ReportRow>& display_rows, int page, int page_size);

}  // namespace tabrix::gui
