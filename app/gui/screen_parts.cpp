/*
 * Builds and wires the pieces that report screens have in common: date entries, buttons, the
 * prefix line, the paged table, choice boxes and hints on disabled filters. The functions keep no
 * state of their own; they create child widgets or connect signals and hand back pointers for the
 * screen to use. Dates flow in two steps: add_date_entries makes the fields, then
 * watch_date_entries attaches the checks and the Return key to them.
 */
#include "app/gui/screen_parts.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "api/api_client.h"
#include "app/gui/base_menu_frame.h"
#include "app/gui/date_range.h"
#include "app/gui/dialogs.h"
#include "app/gui/paging_bar.h"
#include "app/gui/qt_text.h"
#include "app/gui/query_bar.h"
#include "app/gui/report_table.h"
#include "app/gui/styles.h"

namespace tabrix::gui {

namespace {
// Follows the enabled state of one filter field and puts the waiting hint on it while greyed out.
class FilterWaitingHint : public QObject {
 public:
  // Remembers the field's own tooltip and placeholder once, so both must be set before this object
  // is made; apply() would overwrite later changes to the tooltip.
  explicit FilterWaitingHint(QWidget* filter) : QObject(filter), filter_(filter), own_tooltip_(filter->toolTip()) {
    if (auto* entry = qobject_cast<QLineEdit*>(filter)) own_placeholder_ = entry->placeholderText();
    filter->installEventFilter(this);
    // A field that is already disabled sends no change event, so the hint has to be applied once
    // here.
    apply();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == filter_ && event->type() == QEvent::EnabledChange) apply();
    // Returning false lets the event go on to the field, which still has to redraw itself as
    // enabled or disabled.
    return false;
  }

 private:
  void apply() {
    const bool waiting = !filter_->isEnabled();
    filter_->setToolTip(waiting ? QString::fromUtf8(kFilterWaitingHint) : own_tooltip_);
    if (auto* entry = qobject_cast<QLineEdit*>(filter_)) {
      entry->setPlaceholderText(waiting ? QStringLiteral("下载后可筛选") : own_placeholder_);
    }
  }

  QWidget* filter_;
  QString own_tooltip_;
  QString own_placeholder_;
};
}  // namespace

// The new object is a child of the filter and is deleted with it, so no pointer is kept.
void explain_filter_while_disabled(QWidget* filter) { new FilterWaitingHint(filter); }

// Uses four grid columns: from column = 0 the labels go to 0 and 2, the entries to 1 and 3, and
// column ends at 4.
DateEntries add_date_entries(QueryBar* bar, int& column, const QDate& today) {
  DateEntries entries;
  bar->add_label(0, column++, QStringLiteral("开始日期："));
  entries.start = make_date_entry(bar, QDate(today.year(), today.month(), 1));
  bar->grid()->addWidget(entries.start, 0, column++);
  bar->add_label(0, column++, QStringLiteral("结束日期："));
  entries.end = make_date_entry(bar, today);
  bar->grid()->addWidget(entries.end, 0, column++);
  return entries;
}

void watch_date_entries(BaseMenuFrame* screen, const DateEntries& entries, std::function<QDate()> today,
                        std::function<void()> on_return) {
  for (QLineEdit* entry : {entries.start, entries.end}) {
    // The dialogs are fetched through a function at the time of the check, not stored now, so a
    // replacement made later is picked up.
    check_date_entry_when_left(entry, [screen]() -> Dialogs& { return screen->dialogs(); }, screen, today);
    // With screen as the context object, the connection ends when the screen is destroyed and
    // on_return is not called after that.
    QObject::connect(entry, &QLineEdit::returnPressed, screen, on_return);
  }
}

QPushButton* action_button(QWidget* parent, const QString& text, const char* look) {
  auto* button = new QPushButton(text, parent);
  set_style_class(button, look);
  return button;
}

StatusLine* api_prefix_status_line(QWidget* parent, const api::ApiClient& client) {
  QString domain;
  try {
    domain = q(client.auth().api_domain);
  } catch (const std::exception&) {
    // Not logged in (tests, a screen built early): the prefix stays empty.
  }
  return new StatusLine(parent, QStringLiteral("接口前缀：") + domain);
}

TotalRowLook blue_total_row_look() { return {QColor(QStringLiteral("#e3f2fd")), QColor(QStringLiteral("#1976d2")), true}; }

PagedTable add_paged_table(QWidget* parent, QVBoxLayout* layout, const std::vector<int>& page_sizes,
                           int default_page_size) {
  PagedTable parts;
  parts.table = new ReportTableView(parent);
  // Stretch 1 gives the table the spare height; the separator and paging bar are added with the
  // default of 0.
  layout->addWidget(parts.table, 1);
  auto* separator = new QFrame(parent);
  separator->setFrameShape(QFrame::HLine);
  layout->addWidget(separator);
  parts.paging = new PagingBar(parent, page_sizes, default_page_size);
  layout->addWidget(parts.paging);
  return parts;
}

void set_choices(QComboBox* box, const std::vector<std::string>& names) {
  // Must be read before clear(), which empties the current text as well.
  const QString chosen = box->currentText();
  box->clear();
  box->addItem(QString());
  for (const auto& name : names) box->addItem(q(name));
  const int index = box->findText(chosen);
  // findText gives -1 for a missing name, which falls back to the empty choice at 0. With "B"
  // chosen, the names A, B give index 2, while A, C give 0.
  box->setCurrentIndex(index < 0 ? 0 : index);
}

void warn_when_page_out_of_range(BaseMenuFrame* screen, PagingBar* paging) {
  QObject::connect(paging, &PagingBar::page_entry_out_of_range, screen, [screen](int pages) {
    screen->dialogs().warning(screen, QStringLiteral("提示"), QStringLiteral("页码必须在 1 到 %1 之间。").arg(pages));
  });
}

}  // namespace tabrix::gui
