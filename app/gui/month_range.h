#pragma once
// The month pickers' check that every month-based report screen runs before it starts
// a worker: readable months, start not after end, end not after the current month.
#include <QDate>
#include <optional>

class QComboBox;
class QWidget;

namespace tabrix::gui {

class Dialogs;

struct MonthPickers {
  QComboBox* start_year = nullptr;
  QComboBox* start_month = nullptr;
  QComboBox* end_year = nullptr;
  QComboBox* end_month = nullptr;
};

struct DateSpan {
  QDate start;  // the 1st of the start month
  QDate end;    // the end month's last day, or today when the end month is the current one
};

// Shows the screen's box and returns nothing when the pickers fail a check.
std::optional<DateSpan> checked_month_range(Dialogs& dialogs, QWidget* parent, const MonthPickers& pickers,
                                            const QDate& today);

}  // namespace tabrix::gui
