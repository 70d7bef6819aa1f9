#include "app/gui/store_selection_dialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/gui/store_text.h"

namespace tabrix::gui {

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

  store_list_ = new QListWidget(this);
  store_list_->setSelectionMode(QAbstractItemView::MultiSelection);
  store_list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  const QFontMetrics metrics(store_list_->font());
  store_list_->setFixedSize(metrics.horizontalAdvance(QLatin1Char('0')) * 40 + 30, metrics.height() * 15 + 8);
  for (const Json& store : stores) {
    const std::string id = store_field(store, "id");
    if (id.empty()) continue;
    line_ids_.push_back(id);
    auto* item = new QListWidgetItem(store_picker_line(store), store_list_);
    const bool preselected = std::find(initial_selected_ids.begin(), initial_selected_ids.end(), id) !=
                             initial_selected_ids.end();
    item->setSelected(preselected);
  }
  layout->addWidget(store_list_);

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
  connect(ok_button_, &QPushButton::clicked, this, [this] {
    result_ = current_choice();
    accept();
  });
  connect(cancel_button_, &QPushButton::clicked, this, [this] {
    result_.reset();
    reject();
  });
  apply_select_all_state();
}

void StoreSelectionDialog::apply_select_all_state() {
  // Disabled keeps the selection visible but frozen.
  store_list_->setEnabled(!select_all_box_->isChecked());
}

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
  result_.reset();
  exec();
  return result_;
}

}  // namespace tabrix::gui

#include "moc_store_selection_dialog.cpp"  // meta-object code built here, not in a unit that parses Qt again
