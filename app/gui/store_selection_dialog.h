#pragma once
// The store picker "选择店铺": "全部店铺", or any number of stores from the list. A click on a
// line ticks or unticks it (its check box shows the choice, no Ctrl needed); a search field
// narrows the lines, "全选" ticks every shown line, "清空" unticks all, and a line under the list
// counts the ticked stores.
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "app/gui/dialogs.h"
#include "common/json.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tabrix::gui {

class StoreSelectionDialog : public QDialog {
  Q_OBJECT
 public:
  StoreSelectionDialog(QWidget* parent, const std::vector<Json>& stores, const std::vector<std::string>& initial_selected_ids,
                       bool select_all = false);

  // Runs the dialog modally; nothing when cancelled or closed.
  std::optional<StoreChoice> show_modal();
  // The choice "确定" makes from the current state (tests drive the widgets, then read it).
  StoreChoice current_choice() const;
  // Set by "确定"; nothing after "取消", the close button, or before either.
  const std::optional<StoreChoice>& result_choice() const { return result_; }

  QCheckBox* select_all_box() const { return select_all_box_; }
  QListWidget* store_list() const { return store_list_; }
  QLineEdit* search_field() const { return search_field_; }
  QPushButton* check_shown_button() const { return check_shown_button_; }
  QPushButton* clear_button() const { return clear_button_; }
  QLabel* count_label() const { return count_label_; }
  QPushButton* ok_button() const { return ok_button_; }
  QPushButton* cancel_button() const { return cancel_button_; }

 private:
  void apply_select_all_state();
  // The check boxes show the selection.
  void checks_follow_selection();
  void show_lines_matching(const QString& text);
  void update_count();

  std::vector<std::string> line_ids_;  // store id of each list line
  QCheckBox* select_all_box_ = nullptr;
  QLineEdit* search_field_ = nullptr;
  QPushButton* check_shown_button_ = nullptr;
  QPushButton* clear_button_ = nullptr;
  QListWidget* store_list_ = nullptr;
  QLabel* count_label_ = nullptr;
  QPushButton* ok_button_ = nullptr;
  QPushButton* cancel_button_ = nullptr;
  std::optional<StoreChoice> result_;
};

}  // namespace tabrix::gui
