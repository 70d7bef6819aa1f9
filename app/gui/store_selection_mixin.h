#pragma once
// Store choice and decimal places shared by report screens.
//
//   class SalesStatisticsFrame : public BaseMenuFrame, public StoreSelectionMixin {
//     SalesStatisticsFrame(QWidget* host, ..., MainApplication* app)
//         : BaseMenuFrame(host, client, app), StoreSelectionMixin(*this) {}
//     void _build_widgets() override {
//       auto* bar = new QueryBar(this);
//       int column = create_store_controls(bar->grid(), 0, 0);   // by account type
//       ...
//     }
//     void _on_decimal_places_updated() override { render(last_rows_); }
//   };
//
// Head-store accounts get "门店名称：" + field + "选择…" + the decimals control;
// other accounts the decimals control only. Workers take the choice through
// _get_selected_store_list() (call it on the UI thread before starting them).
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "common/json.h"

class QGridLayout;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;

namespace tabrix::api {
struct AuthContext;
}

namespace tabrix::gui {

class BaseMenuFrame;

// What the report services take: absent means "the context's current store".
struct SelectedStores {
  std::optional<std::vector<Json>> stores;
  std::optional<std::vector<std::string>> ids;
};

class StoreSelectionMixin {
 public:
  static constexpr int kDefaultDecimalPlaces = 3;

  explicit StoreSelectionMixin(BaseMenuFrame& frame);
  virtual ~StoreSelectionMixin() = default;
  StoreSelectionMixin(const StoreSelectionMixin&) = delete;
  StoreSelectionMixin& operator=(const StoreSelectionMixin&) = delete;

  void _init_store_selection_state();
  // Store field, picker and decimals (head stores); returns start_column + 5.
  int _create_store_selection_widgets(QGridLayout* grid, int row, int start_column);
  // Decimals only; returns start_column + 2.
  int _create_decimal_places_control(QGridLayout* grid, int row, int start_column);
  // The right one of the two for this account; returns the next free column.
  int create_store_controls(QGridLayout* grid, int row, int start_column);
  // The store field (field_width_chars wide) and "选择…" alone, for a screen without decimal
  // places that lays them out itself; they follow the store list like the standard controls.
  std::pair<QLineEdit*, QPushButton*> create_store_picker(QWidget* owner, int field_width_chars);

  void _check_and_update_store_combo();
  void _update_store_combo_in_frame();
  SelectedStores _get_selected_store_list() const;
  QString _get_store_export_name() const;
  QString _build_store_display_text() const;
  int get_decimal_places() const { return decimal_places; }
  bool _is_head_store() const;

  // Opens the picker ("选择…") and applies its answer.
  void _open_store_picker();
  void _apply_store_selection(bool select_all, const std::vector<std::string>& ids, const std::vector<Json>& stores);
  void _switch_to_store(const Json& store);

  // Called after every change of decimal_places; screens re-render with it.
  virtual void _on_decimal_places_updated() {}

  // State (reset by _init_store_selection_state).
  bool select_all_stores = false;
  std::vector<std::string> selected_store_ids;
  int decimal_places = kDefaultDecimalPlaces;
  std::map<std::string, Json> store_map;  // id -> store record

  QLineEdit* store_display_field() const { return store_field_; }
  QPushButton* store_picker_button() const { return store_picker_button_; }
  QSpinBox* decimal_places_spinbox() const { return decimal_places_spinbox_; }

 protected:
  // Reads the spinbox, clamps to 0..6, stores, shows, calls the hook.
  void _on_decimal_places_changed();

 private:
  api::AuthContext current_context() const;
  const std::vector<Json>& all_stores() const;
  void rebuild_store_map();
  void refresh_store_display();
  void set_store_info_label(const QString& text);
  // The names of the stores chosen one by one, in their order.
  QStringList chosen_store_names() const;

  BaseMenuFrame& frame_;
  QLineEdit* store_field_ = nullptr;
  QPushButton* store_picker_button_ = nullptr;
  QSpinBox* decimal_places_spinbox_ = nullptr;
};

}  // namespace tabrix::gui
