/*
 * Builds a modal window for picking stores and hands the answer back as a StoreChoice. The list
 * widget's selection is the source of truth: the count line and current_choice() read it and the
 * check boxes are written from it, while a ticked all-stores box overrides the list. Rows map to
 * stores by position through line_ids_, so rows must not be sorted, added or removed without the
 * same change there. show_modal() clears result_, runs the event loop and returns what the confirm
 * button stored.
 */
#include "app/gui/store_selection_dialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/gui/store_text.h"

namespace tabrix::gui {

// Fills the list before connecting the signals, so preselecting rows runs none of the handlers;
// the check states and the enabled state they would produce are therefore set by hand here.
StoreSelectionDialog::StoreSelectionDialog(QWidget* parent, const std::vector<Json>& stores,
                                           const std::vector<std::string>& initial_selected_ids, bool select_all)
    : QDialog(parent ? parent->window() : nullptr) {
  setWindowTitle(QStringLiteral("选择店铺"));
  setModal(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(15, 15, 15, 15);
  layout->addWidget(new QLabel(QStringLiteral("请选择需要统计的店铺："), this));

  select_all_box_ = new QCheckBox(QStringLiteral("全部店铺"), this);
  select_all_box_->setChecked(select_all);
  layout->addWidget(select_all_box_);

  auto* tools = new QHBoxLayout;
  search_field_ = new QLineEdit(this);
  search_field_->setPlaceholderText(QStringLiteral("搜索店铺名称或编码"));
  search_field_->setClearButtonEnabled(true);
  check_shown_button_ = new QPushButton(QStringLiteral("全选"), this);
  clear_button_ = new QPushButton(QStringLiteral("清空"), this);
  tools->addWidget(search_field_, 1);
  tools->addWidget(check_shown_button_);
  tools->addWidget(clear_button_);
  layout->addLayout(tools);

  store_list_ = new QListWidget(this);
  store_list_->setSelectionMode(QAbstractItemView::MultiSelection);
  store_list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  const QFontMetrics metrics(store_list_->font());
  store_list_->setFixedSize(metrics.horizontalAdvance(QLatin1Char('0')) * 40 + 30, metrics.height() * 15 + 8);
  for (const Json& store : stores) {
    const std::string id = store_field(store, "id");
    // A store without an id gets neither an id entry nor a row; skipping only one of the two would
    // shift the rows after it onto the wrong stores.
    if (id.empty()) continue;
    line_ids_.push_back(id);
    // Passing the list to the constructor appends the item and gives the list ownership;
    // setSelected() would have no effect on an item outside a list.
    auto* item = new QListWidgetItem(store_picker_line(store), store_list_);
    const bool preselected = std::find(initial_selected_ids.begin(), initial_selected_ids.end(), id) !=
                             initial_selected_ids.end();
    item->setCheckState(preselected ? Qt::Checked : Qt::Unchecked);
    item->setSelected(preselected);
  }
  layout->addWidget(store_list_);
  count_label_ = new QLabel(this);
  layout->addWidget(count_label_);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch();
  ok_button_ = new QPushButton(QStringLiteral("确定"), this);
  cancel_button_ = new QPushButton(QStringLiteral("取消"), this);
  buttons->addWidget(ok_button_);
  buttons->addWidget(cancel_button_);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);  // not resizable

  connect(select_all_box_, &QCheckBox::toggled, this, [this] { apply_select_all_state(); });
  connect(store_list_, &QListWidget::itemSelectionChanged, this, [this] { checks_follow_selection(); });
  connect(search_field_, &QLineEdit::textChanged, this, [this](const QString& text) { show_lines_matching(text); });
  // Adds the shown rows to the selection and leaves hidden ones as they are, so several searches
  // in a row can build up one choice.
  connect(check_shown_button_, &QPushButton::clicked, this, [this] {
    for (int row = 0; row < store_list_->count(); ++row) {
      if (!store_list_->isRowHidden(row)) store_list_->item(row)->setSelected(true);
    }
  });
  // Reaches the rows hidden by the search as well.
  connect(clear_button_, &QPushButton::clicked, this, [this] { store_list_->clearSelection(); });
  connect(ok_button_, &QPushButton::clicked, this, [this] {
    result_ = current_choice();
    accept();
  });
  connect(cancel_button_, &QPushButton::clicked, this, [this] {
    result_.reset();
    reject();
  });
  apply_select_all_state();
  update_count();
}

void StoreSelectionDialog::apply_select_all_state() {
  // Disabled keeps the selection visible but frozen.
  const bool one_by_one = !select_all_box_->isChecked();
  for (QWidget* part : {static_cast<QWidget*>(store_list_), static_cast<QWidget*>(search_field_),
                        static_cast<QWidget*>(check_shown_button_), static_cast<QWidget*>(clear_button_)}) {
    part->setEnabled(one_by_one);
  }
  update_count();
}

void StoreSelectionDialog::checks_follow_selection() {
  for (int row = 0; row < store_list_->count(); ++row) {
    QListWidgetItem* item = store_list_->item(row);
    item->setCheckState(item->isSelected() ? Qt::Checked : Qt::Unchecked);
  }
  update_count();
}

// Hiding a row keeps its selection, so a search does not drop a chosen store. For a line "North
// (S01)" the input " s01 " is trimmed and matches regardless of case.
void StoreSelectionDialog::show_lines_matching(const QString& text) {
  const QString wanted = text.trimmed();
  for (int row = 0; row < store_list_->count(); ++row) {
    const bool matches = wanted.isEmpty() || store_list_->item(row)->text().contains(wanted, Qt::CaseInsensitive);
    store_list_->setRowHidden(row, !matches);
  }
}

void StoreSelectionDialog::update_count() {
  if (count_label_ == nullptr) return;
  if (select_all_box_->isChecked()) {
    count_label_->setText(QStringLiteral("将统计全部 %1 家店铺").arg(store_list_->count()));
    return;
  }
  const auto chosen = static_cast<int>(current_choice().ids.size());
  count_label_->setText(chosen == 0 ? QStringLiteral("未勾选店铺时统计当前店铺")
                                    : QStringLiteral("已勾选 %1 家店铺").arg(chosen));
}

// With all stores chosen the ids stay empty, even if rows are still selected underneath. Otherwise
// the ids come in list order, not in the order of the clicks.
StoreChoice StoreSelectionDialog::current_choice() const {
  StoreChoice choice;
  choice.select_all = select_all_box_->isChecked();
  if (choice.select_all) return choice;
  for (int row = 0; row < store_list_->count(); ++row) {
    if (store_list_->item(row)->isSelected()) choice.ids.push_back(line_ids_[static_cast<size_t>(row)]);
  }
  return choice;
}

std::optional<StoreChoice> StoreSelectionDialog::show_modal() {
  // Closing the window by its frame or Esc bypasses the cancel button's handler, so without this
  // reset a second run could return the choice of the first.
  result_.reset();
  exec();
  return result_;
}

}  // namespace tabrix::gui

#include "moc_store_selection_dialog.cpp"  // meta-object code built here, not in a unit that parses Qt again
