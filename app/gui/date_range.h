#pragma once
// The date entries of date-based report screens (YYYY-MM-DD texts) and the checks they run:
// on leaving an entry, and before every action that needs a range.
#include <functional>
#include <optional>
#include <string>

#include <QDate>

class QLineEdit;
class QWidget;

namespace tabrix::gui {

class Dialogs;

// An entry 12 characters wide holding the date.
QLineEdit* make_date_entry(QWidget* parent, const QDate& date);

// A non-empty text that is not a YYYY-MM-DD date shows "日期格式不正确，请使用 yyyy-mm-dd 格式。"
// and puts today into the entry; false then.
bool check_date_entry(Dialogs& dialogs, QWidget* parent, QLineEdit* entry, const QDate& today);
// Runs check_date_entry each time the entry loses focus. The dialogs are looked up at that
// moment: a screen may be given its dialogs after its entries were made.
void check_date_entry_when_left(QLineEdit* entry, std::function<Dialogs&()> dialogs, QWidget* parent,
                                std::function<QDate()> today);

struct DateRange {
  QDate start, end;
};
// Readable dates, start not after end, end not after today; otherwise the box that says why
// and nothing.
std::optional<DateRange> checked_date_range(Dialogs& dialogs, QWidget* parent, const QLineEdit* start_entry,
                                            const QLineEdit* end_entry, const QDate& today);

// The same check, giving the dates as YYYY-MM-DD texts (what the services take).
struct DateTexts {
  std::string start, end;
};
std::optional<DateTexts> checked_date_texts(Dialogs& dialogs, QWidget* parent, const QLineEdit* start_entry,
                                            const QLineEdit* end_entry, const QDate& today);

// A strict YYYY-MM-DD date; invalid otherwise.
QDate parse_entry_date(const QString& text);

}  // namespace tabrix::gui
