#pragma once
// Date entries of date-range screens ("开始日期：" / "结束日期：", YYYY-MM-DD texts) and the
// range check every such screen runs before it starts a worker.
//
//   start_ = make_date_entry(bar, first_day_of_month);
//   check_date_on_leave(start_, this, [this]() -> Dialogs& { return dialogs(); }, today_fn);
//   if (auto range = checked_date_range(dialogs(), this, start_->text(), end_->text(), today())) ...
#include <functional>
#include <optional>
#include <string>

#include <QDate>
#include <QString>

class QLineEdit;
class QWidget;

namespace tabrix::gui {

class Dialogs;

// A strict YYYY-MM-DD text of a real day (surrounding blanks ignored); invalid otherwise.
QDate parse_entry_date(const QString& text);

// An entry 12 characters wide showing the date.
QLineEdit* make_date_entry(QWidget* parent, const QDate& value);

// Leaving the entry with a non-empty text that is no date shows the error box "日期格式不正确，
// 请使用 yyyy-mm-dd 格式。" and puts today's date into it.
void check_date_on_leave(QLineEdit* entry, QWidget* box_parent, std::function<Dialogs&()> dialogs,
                         std::function<QDate()> today);

struct CheckedDates {
  std::string start, end;  // YYYY-MM-DD
};
// Both dates readable (else the error box "请选择有效的日期格式（yyyy-mm-dd）。"), start not after end
// (else the warning "开始日期不能晚于结束日期。") and end not after today (else the warning
// "结束日期不能大于当前日期（{today}）。"): days after today are never downloaded.
std::optional<CheckedDates> checked_date_range(Dialogs& dialogs, QWidget* parent, const QString& start_text,
                                               const QString& end_text, const QDate& today);

}  // namespace tabrix::gui
