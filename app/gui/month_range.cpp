/*
 * Turns four year and month pickers into a day range, or shows one box for the first check that
 * fails and returns nothing. Both months are compared as their 1st day, so the day in today never
 * affects the order checks.
 */
#include "app/gui/month_range.h"

#include <QComboBox>

#include "app/gui/dialogs.h"

namespace tabrix::gui {

std::optional<DateSpan> checked_month_range(Dialogs& dialogs, QWidget* parent, const MonthPickers& pickers,
                                            const QDate& today) {
  bool ok[4] = {false, false, false, false};
  const int start_year = pickers.start_year->currentText().toInt(&ok[0]);
  const int start_month = pickers.start_month->currentText().toInt(&ok[1]);
  const int end_year = pickers.end_year->currentText().toInt(&ok[2]);
  const int end_month = pickers.end_month->currentText().toInt(&ok[3]);
  const QDate start(start_year, start_month, 1);
  const QDate end_first(end_year, end_month, 1);
  // toInt() gives 0 for unreadable text, so the ok flags are tested along with the dates.
  if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || !start.isValid() || !end_first.isValid()) {
    dialogs.error(parent, QStringLiteral("错误"), QStringLiteral("请选择有效的年份和月份。"));
    return std::nullopt;
  }
  if (start > end_first) {
    dialogs.warning(parent, QStringLiteral("提示"), QStringLiteral("开始月份不能晚于结束月份。"));
    return std::nullopt;
  }
  const QDate current_month(today.year(), today.month(), 1);
  if (end_first > current_month) {
    dialogs.warning(parent, QStringLiteral("提示"),
                    QStringLiteral("结束月份不能大于当前月份（%1）。").arg(today.toString(QStringLiteral("yyyy-MM"))));
    return std::nullopt;
  }
  // With today 2024-05-17, an end month of 2024-05 ends on the 17th; 2024-02 ends on 1 + 28 days,
  // the 29th.
  const QDate end = end_first == current_month ? today : end_first.addDays(end_first.daysInMonth() - 1);
  return DateSpan{start, end};
}

}  // namespace tabrix::gui
