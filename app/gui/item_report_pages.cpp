/*
 * Cuts one page out of the item rows held in memory and hands it to the table or to an export.
 * Both paths go through page_rows, so an exported page carries the same running numbers as the
 * page on screen.
 */
#include "app/gui/item_report_pages.h"

#include "app/gui/dialogs.h"
#include "reports/shared/item_rows.h"

namespace tabrix::gui {

namespace {
std::vector<store::ReportRow> page_rows(const std::vector<store::ReportRow>& display_rows, const PageWindow& window) {
  // The window's end is exclusive: first 50 and end 100 give a count of 50.
  return reports::numbered_item_rows(display_rows, static_cast<std::size_t>(window.first),
                                     static_cast<std::size_t>(window.end - window.first));
}
}  // namespace

std::vector<TableRow> item_page_table_rows(const std::vector<store::ReportRow>& display_rows, const PageWindow& window,
                                           const QStringList& headings) {
  return table_rows(page_rows(display_rows, window), headings, reports::is_item_total_row);
}

std::optional<ItemExport> ask_item_export(Dialogs& dialogs, QWidget* parent,
                                          const std::vector<store::ReportRow>& display_rows, int page, int page_size) {
  const QString question = QStringLiteral(
      "是否导出全部数据？\n\n点击'是'导出全部数据\n点击'否'仅导出当前页数据\n点击'取消'取消导出");
  const Answer answer = dialogs.ask_yes_no_cancel(parent, QStringLiteral("导出选项"), question);
  if (answer == Answer::Cancel) return std::nullopt;
  const int data_rows = static_cast<int>(reports::item_data_row_count(display_rows));
  if (answer == Answer::Yes) {
    // A page as long as the data makes page 1 hold it whole; with no data rows the page size is
    // still 1.
    return ItemExport{page_rows(display_rows, page_window(data_rows, 1, std::max(data_rows, 1))), QStringLiteral("全部")};
  }
  const PageWindow window = page_window(data_rows, page, page_size);
  return ItemExport{page_rows(display_rows, window), QStringLiteral("第%1页").arg(window.page)};
}

}  // namespace tabrix::gui
