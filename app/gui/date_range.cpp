/*
 * Creates date entries and checks them at two moments: when one loses focus, and when an action
 * needs a whole range. Both go through parse_entry_date(), and the range checks report a problem
 * in a box and return nothing, so callers only have to stop.
 */
#include "app/gui/date_range.h"

#include <QLineEdit>
#include <QRegularExpression>

#include "app/gui/dialogs.h"
#include "app/gui/focus_out.h"
#include "app/gui/query_bar.h"

namespace tabrix::gui {

namespace {
const QString kFormat = QStringLiteral("yyyy-MM-dd");
}  // namespace

QLineEdit* make_date_entry(QWidget* parent, const QDate& date) {
  auto* entry = new QLineEdit(date.toString(kFormat), parent);
  entry->setFixedWidth(char_width(entry, 12));
  return entry;
}

QDate parse_entry_date(const QString& text) {
  // The pattern fixes the shape and fromString() the calendar: "2024-1-5" fails here, while
  // "2024-13-01" passes here and comes back invalid from the parse below.
  static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
  const QString trimmed = text.trimmed();
  if (!shape.match(trimmed).hasMatch()) return {};
  return QDate::fromString(trimmed, kFormat);
}

bool check_date_entry(Dialogs& dialogs, QWidget* parent, QLineEdit* entry, const QDate& today) {
  const QString text = entry->text().trimmed();
  // An empty entry is accepted here so the user can pass through it; checked_date_range() still
  // refuses it, as an empty text gives an invalid date.
  if (text.isEmpty() || parse_entry_date(text).isValid()) return true;
  dialogs.error(parent, QStringLiteral("错误"), QStringLiteral("日期格式不正确，请使用 yyyy-mm-dd 格式。"));
  entry->setText(today.toString(kFormat));
  return false;
}

void check_date_entry_when_left(QLineEdit* entry, std::function<Dialogs&()> dialogs, QWidget* parent,
                                std::function<QDate()> today) {
  call_on_focus_out(entry, [entry, dialogs = std::move(dialogs), parent, today = std::move(today)] {
    check_date_entry(dialogs(), parent, entry, today());
  });
}

std::optional<DateRange> checked_date_range(Dialogs& dialogs, QWidget* parent, const QLineEdit* start_entry,
                                            const QLineEdit* end_entry, const QDate& today) {
  const QDate start = parse_entry_date(start_entry->text());
  const QDate end = parse_entry_date(end_entry->text());
  if (!start.isValid() || !end.isValid()) {
    dialogs.error(parent, QStringLiteral("错误"), QStringLiteral("请选择有效的日期格式（yyyy-mm-dd）。"));
    return std::nullopt;
  }
  // Equal dates pass, so a single day is a valid range.
  if (start > end) {
    dialogs.warning(parent, QStringLiteral("提示"), QStringLiteral("开始日期不能晚于结束日期。"));
    return std::nullopt;
  }
  if (end > today) {
    dialogs.warning(parent, QStringLiteral("提示"),
                    QStringLiteral("结束日期不能大于当前日期（%1）。").arg(today.toString(kFormat)));
    return std::nullopt;
  }
  return DateRange{start, end};
}

std::optional<DateTexts> checked_date_texts(Dialogs& dialogs, QWidget* parent, const QLineEdit* start_entry,
                                            const QLineEdit* end_entry, const QDate& today) {
  // The box has already been shown when this gives nothing, so no second message is needed.
  const auto range = checked_date_range(dialogs, parent, start_entry, end_entry, today);
  if (!range) return std::nullopt;
  return DateTexts{range->start.toString(kFormat).toStdString(), range->end.toString(kFormat).toStdString()};
}

}  // namespace tabrix::gui
