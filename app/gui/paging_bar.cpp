/*
 * Keeps a page position and turns clicks, typed numbers and size changes into signals for the
 * owning screen. Moves go through go_to, which updates the bar first and then emits, so a listener
 * already sees the new page. The bar loads nothing itself; the screen answers a signal and reports
 * the real position through set_pages. page_window stands apart and does the slicing arithmetic
 * for lists held in memory.
 */
#include "app/gui/paging_bar.h"

#include <algorithm>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/gui/focus_out.h"
#include "app/gui/query_bar.h"
#include "app/gui/styles.h"

namespace tabrix::gui {

// Accepts any input: a size below 1 counts as 1 and negative row counts as 0. For 45 rows, page 9
// and size 20, pages is (45 + 19) / 20 = 3, page becomes 3 and the slice is [40, 45). No rows
// gives page 1 of 1 with the empty slice [0, 0).
PageWindow page_window(int row_count, int page, int page_size) {
  PageWindow window;
  const int size = std::max(page_size, 1);
  const int rows = std::max(row_count, 0);
  window.pages = std::max(1, (rows + size - 1) / size);
  window.page = std::clamp(page, 1, window.pages);
  window.first = std::min(rows, (window.page - 1) * size);
  window.end = std::min(rows, window.first + size);
  return window;
}

PagingBar::PagingBar(QWidget* parent, std::vector<int> page_sizes, int default_page_size)
    : QFrame(parent), default_page_size_(default_page_size) {
  set_style_class(this, style::Pagination);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);

  layout->addWidget(new QLabel(QStringLiteral("每页显示："), this));
  size_box_ = new QComboBox(this);
  for (int size : page_sizes) size_box_->addItem(QString::number(size));
  // Set before the signals are connected, so the initial choice does not emit page_size_changed.
  // The default should be among page_sizes, as a combo box that is not editable ignores unknown
  // text.
  size_box_->setCurrentText(QString::number(default_page_size));
  size_box_->setFixedWidth(char_width(size_box_, 8) + 20);
  layout->addWidget(size_box_);

  first_button_ = new QPushButton(QStringLiteral("首页"), this);
  previous_button_ = new QPushButton(QStringLiteral("上一页"), this);
  layout->addWidget(first_button_);
  layout->addWidget(previous_button_);
  layout->addWidget(new QLabel(QStringLiteral("第"), this));
  page_entry_ = new QLineEdit(QStringLiteral("1"), this);
  page_entry_->setFixedWidth(char_width(page_entry_, 5));
  layout->addWidget(page_entry_);
  pages_label_ = new QLabel(QStringLiteral("页，共 1 页"), this);
  layout->addWidget(pages_label_);
  next_button_ = new QPushButton(QStringLiteral("下一页"), this);
  last_button_ = new QPushButton(QStringLiteral("末页"), this);
  layout->addWidget(next_button_);
  layout->addWidget(last_button_);
  layout->addStretch();

  connect(first_button_, &QPushButton::clicked, this, [this] {
    if (current_page_ > 1) go_to(1);
  });
  connect(previous_button_, &QPushButton::clicked, this, [this] {
    if (current_page_ > 1) go_to(current_page_ - 1);
  });
  connect(next_button_, &QPushButton::clicked, this, [this] {
    if (current_page_ < total_pages_) go_to(current_page_ + 1);
  });
  connect(last_button_, &QPushButton::clicked, this, [this] {
    if (current_page_ < total_pages_) go_to(total_pages_);
  });
  connect(page_entry_, &QLineEdit::returnPressed, this, [this] { apply_page_entry(); });
  // Leaving the page entry jumps like Enter does.
  call_on_focus_out(page_entry_, [this] { apply_page_entry(); });
  connect(size_box_, &QComboBox::currentTextChanged, this, [this] {
    // The page returns to 1 before the signal goes out; the old page count stays until the screen
    // reports a new one.
    set_pages(1, total_pages_);
    emit page_size_changed(page_size());
  });
}

int PagingBar::page_size() {
  bool ok = false;
  const int size = size_box_->currentText().toInt(&ok);
  if (ok && size > 0) return size;
  // Blocked because the size handler itself calls page_size(), and the reset would otherwise
  // trigger that handler again.
  const QSignalBlocker blocker(size_box_);
  size_box_->setCurrentText(QString::number(default_page_size_));
  return default_page_size_;
}

// Emits none of the bar's own signals, so a screen can call it while rendering without starting
// another load.
void PagingBar::set_pages(int current, int total) {
  total_pages_ = std::max(total, 1);
  current_page_ = std::clamp(current, 1, total_pages_);
  page_entry_->setText(QString::number(current_page_));
  // The label shows the count as given: a list with nothing in it has 0 pages.
  pages_label_->setText(QStringLiteral("页，共 %1 页").arg(std::max(total, 0)));
}

void PagingBar::go_to(int page) {
  set_pages(page, total_pages_);
  emit page_changed(current_page_);
}

// Text that is no integer, including one too large for int, silently restores the current page.
void PagingBar::apply_page_entry() {
  bool ok = false;
  const int page = page_entry_->text().trimmed().toInt(&ok);
  if (!ok) {
    page_entry_->setText(QString::number(current_page_));
    return;
  }
  if (page < 1 || page > total_pages_) {
    // Restored before the signal, so if a listener opens a box and the entry loses focus, the
    // second check finds a valid page.
    page_entry_->setText(QString::number(current_page_));
    emit page_entry_out_of_range(total_pages_);
    return;
  }
  // Enter followed by leaving the entry runs this twice; the second time the page is already
  // current and nothing is emitted.
  if (page != current_page_) go_to(page);
}

}  // namespace tabrix::gui

#include "moc_paging_bar.cpp"  // meta-object code built here, not in a unit that parses Qt again
