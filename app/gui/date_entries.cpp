/*
 * Creates date entries, corrects unreadable text when the user leaves one, and checks a start and
 * end text before a query. The other steps rely on parse_entry_date() to decide what counts as a
 * date.
 */
#include "app/gui/date_entries.h"

#include <QEvent>
#include <QLineEdit>

#include "app/gui/dialogs.h"
#include "app/gui/query_bar.h"

namespace tabrix::gui {

namespace {

const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

// Being a child of the entry it watches, the filter is deleted along with it. The event is passed
// on, so the entry still handles its own loss of focus.
class LeaveCheck : public QObject {
 public:
  LeaveCheck(QLineEdit* entry, std::function<void()> check) : QObject(entry), check_(std::move(check)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusOut) check_();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> check_;
};

}  // namespace

QDate parse_entry_date(const QString& text) {
  const QString trimmed = text.trimmed();
  // Rejects short forms such as "2024-1-5"; "2024-02-30" has the right length but fails in
  // fromString().
  if (trimmed.size() != 10) return {};
  return QDate::fromString(trimmed, kDateFormat);
}

QLineEdit* make_date_entry(QWidget* parent, const QDate& value) {
  auto* entry = new QLineEdit(value.toString(kDateFormat), parent);
  entry->setFixedWidth(char_width(entry, 12));
  return entry;
}

void check_date_on_leave(QLineEdit* entry, QWidget* box_parent, std::function<Dialogs&()> dialogs,
                         std::function<QDate()> today) {
  entry->installEventFilter(new LeaveCheck(entry, [=] {
    const QString text = entry->text().trimmed();
    if (text.isEmpty() || parse_entry_date(text).isValid()) return;
    // Replaced before the box opens, so another loss of focus meanwhile finds a valid date.
    entry->setText(today().toString(kDateFormat));
    dialogs().error(box_parent, QStringLiteral("错误"), QStringLiteral("日期格式不正确，请使用 yyyy-mm-dd 格式。"));
  }));
}

std::optional<CheckedDates> checked_date_range(Dialogs& dialogs, QWidget* parent, const QString& start_text,
                                               const QString& end_text, const QDate& today) {
  const QDate start = parse_entry_date(start_text);
  const QDate end = parse_entry_date(end_text);
  if (!start.isValid() || !end.isValid()) {
    dialogs.error(parent, QStringLiteral("错误"), QStringLiteral("请选择有效的日期格式（yyyy-mm-dd）。"));
    return std::nullopt;
  }
  if (start > end) {
    dialogs.warning(parent, QStringLiteral("提示"), QStringLiteral("开始日期不能晚于结束日期。"));
    return std::nullopt;
  }
  // Start needs no check of its own against today, since it is already known not to be after end.
  if (end > today) {
    dialogs.warning(parent, QStringLiteral("提示"),
                    QStringLiteral("结束日期不能大于当前日期（%1）。").arg(today.toString(kDateFormat)));
    return std::nullopt;
  }
  return CheckedDates{start.toString(kDateFormat).toStdString(), end.toString(kDateFormat).toStdString()};
}

}  // namespace tabrix::gui
