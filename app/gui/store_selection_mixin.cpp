/*
 * Gives a report screen its store choice and number of decimals, and turns the choice into what
 * workers and export names need. The store field first shows the current store; once the main
 * window's list is there, at once or after polling, store_map is rebuilt from it and the field
 * redrawn. The picker's answer goes through _apply_store_selection(), which stores it, redraws the
 * field and, for a head store, updates the main window's label or switches the client's store. The
 * texts look ids up in store_map, so it has to be rebuilt from the current list before they are
 * made.
 */
#include "app/gui/store_selection_mixin.h"

#include <algorithm>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include "api/api_client.h"
#include "app/gui/base_menu_frame.h"
#include "app/gui/dialogs.h"
#include "app/gui/main_window.h"
#include "app/gui/focus_out.h"
#include "app/gui/query_bar.h"
#include "app/gui/store_text.h"
#include "app/gui/styles.h"

namespace tabrix::gui {

namespace {
constexpr int kMinDecimalPlaces = 0;
constexpr int kMaxDecimalPlaces = 6;
constexpr int kStoreListPollMs = 100;

QString store_name_or_unknown(const std::string& name) {
  return name.empty() ? QStringLiteral("未知店铺") : QString::fromStdString(name);
}
}  // namespace

StoreSelectionMixin::StoreSelectionMixin(BaseMenuFrame& frame) : frame_(frame) { _init_store_selection_state(); }

// Resets the data only; the store field and the spinbox keep showing their old values until
// something redraws them.
void StoreSelectionMixin::_init_store_selection_state() {
  select_all_stores = false;
  selected_store_ids.clear();
  store_map.clear();
  decimal_places = kDefaultDecimalPlaces;
}

// Fetched anew at each call and not kept here, so the texts follow whatever the client holds at
// that moment.
api::AuthContext StoreSelectionMixin::current_context() const {
  try {
    return frame_.api_client().auth();
  } catch (const api::ApiError&) {
    return {};  // not logged in: every text falls back to its default
  }
}

// The store list comes from the main window, so a frame without one is treated as an ordinary
// store whatever the account is.
bool StoreSelectionMixin::_is_head_store() const {
  return frame_.main_app() != nullptr && current_context().is_head_store();
}

const std::vector<Json>& StoreSelectionMixin::all_stores() const {
  // Static, so that a reference to it can be returned when there is no main window.
  static const std::vector<Json> none;
  return frame_.main_app() != nullptr ? frame_.main_app()->_all_stores_list() : none;
}

int StoreSelectionMixin::create_store_controls(QGridLayout* grid, int row, int start_column) {
  return _is_head_store() ? _create_store_selection_widgets(grid, row, start_column)
                          : _create_decimal_places_control(grid, row, start_column);
}

// Takes five columns: label, field and button, then the two of the decimals control. With
// start_column 0 these are columns 0 to 4, and 5 is returned as the next free one. The grid must
// already be installed on a widget, because parentWidget() supplies the parent of the new
// controls.
int StoreSelectionMixin::_create_store_selection_widgets(QGridLayout* grid, int row, int start_column) {
  QWidget* owner = grid->parentWidget();
  grid->addWidget(make_search_label(owner, QStringLiteral("门店名称：")), row, start_column);
  const auto [field, picker] = create_store_picker(owner, 25);
  grid->addWidget(field, row, start_column + 1);
  grid->addWidget(picker, row, start_column + 2);
  _create_decimal_places_control(grid, row, start_column + 3);
  return start_column + 5;
}

std::pair<QLineEdit*, QPushButton*> StoreSelectionMixin::create_store_picker(QWidget* owner, int field_width_chars) {
  store_field_ = new QLineEdit(owner);
  store_field_->setReadOnly(true);
  store_field_->setFixedWidth(char_width(store_field_, field_width_chars));
  const api::AuthContext context = current_context();
  store_field_->setText(_format_store_name_with_code(context.store_name, context.store_sys_code));

  store_picker_button_ = new QPushButton(QStringLiteral("选择…"), owner);
  set_style_class(store_picker_button_, style::SecondaryAction);
  // The frame as context object ends this connection when the frame is destroyed, so the captured
  // pointer is not used after that.
  QObject::connect(store_picker_button_, &QPushButton::clicked, &frame_, [this] { _open_store_picker(); });

  // With the list already loaded the field is redrawn at once. Otherwise polling starts, and the
  // text set above stays until the list arrives; for an account that is not a head store the poll
  // ends on its first call.
  if (!all_stores().empty()) {
    _update_store_combo_in_frame();
  } else {
    _check_and_update_store_combo();
  }
  return {store_field_, store_picker_button_};
}

int StoreSelectionMixin::_create_decimal_places_control(QGridLayout* grid, int row, int start_column) {
  QWidget* owner = grid->parentWidget();
  grid->addWidget(make_search_label(owner, QStringLiteral("小数位：")), row, start_column);

  decimal_places_spinbox_ = new QSpinBox(owner);
  decimal_places_spinbox_->setRange(kMinDecimalPlaces, kMaxDecimalPlaces);
  // Set before the signal is connected, so that building the control does not call the hook while
  // the screen is still being put together.
  decimal_places_spinbox_->setValue(decimal_places);
  if (auto* entry = decimal_places_spinbox_->findChild<QLineEdit*>()) entry->setReadOnly(true);  // arrows only
  decimal_places_spinbox_->setFixedWidth(char_width(decimal_places_spinbox_, 4) + 24);
  QObject::connect(decimal_places_spinbox_, &QSpinBox::valueChanged, &frame_, [this] { _on_decimal_places_changed(); });
  // Leaving the spinbox re-applies its value (and calls the hook) even when unchanged.
  call_on_focus_out(decimal_places_spinbox_, [this] { _on_decimal_places_changed(); });
  grid->addWidget(decimal_places_spinbox_, row, start_column + 1);
  return start_column + 2;
}

// Works from the text in the box, not from value(). Text that is no integer leaves decimal_places
// as it was, and a number outside the range is clamped: "9" becomes 6. The result is then written
// back if the box holds another value, and the hook runs in every case, so a screen's hook must
// cope with an unchanged number.
void StoreSelectionMixin::_on_decimal_places_changed() {
  if (decimal_places_spinbox_ == nullptr) return;
  bool ok = false;
  const int value = decimal_places_spinbox_->cleanText().trimmed().toInt(&ok);
  if (ok) decimal_places = std::clamp(value, kMinDecimalPlaces, kMaxDecimalPlaces);
  if (decimal_places_spinbox_->value() != decimal_places) {
    // Without the blocker setValue() would emit valueChanged, enter this method again and run the
    // hook twice.
    const QSignalBlocker blocker(decimal_places_spinbox_);
    decimal_places_spinbox_->setValue(decimal_places);
  }
  _on_decimal_places_updated();
}

// Each pass either finishes or arms one new single-shot timer, so one call leaves at most one
// timer pending. The account is tested again on every pass, which also ends the polling if it
// stops being a head store. While the list stays empty the polling goes on for as long as the
// frame lives.
void StoreSelectionMixin::_check_and_update_store_combo() {
  if (!_is_head_store()) return;
  if (!all_stores().empty()) {
    _update_store_combo_in_frame();
    return;
  }
  // The store list loads in the background; look again shortly (stops with the screen).
  QTimer::singleShot(kStoreListPollMs, &frame_, [this] { _check_and_update_store_combo(); });
}

void StoreSelectionMixin::rebuild_store_map() {
  store_map.clear();
  for (const Json& store : all_stores()) {
    const std::string id = store_field(store, "id");
    // emplace keeps the first record when an id occurs twice. The map holds copies, so it does not
    // follow later changes of the list until it is rebuilt.
    if (!id.empty()) store_map.emplace(id, store);
  }
}

void StoreSelectionMixin::_update_store_combo_in_frame() {
  rebuild_store_map();
  // Drops chosen stores that have left the list; this needs the fresh map from the line above. An
  // empty list would drop the whole choice, which is why the callers here wait until it has
  // stores.
  std::erase_if(selected_store_ids, [this](const std::string& id) { return !store_map.contains(id); });
  refresh_store_display();
}

void StoreSelectionMixin::refresh_store_display() {
  // The field is null on screens that show the decimals control only.
  if (store_field_ == nullptr) return;
  store_field_->setText(_build_store_display_text());
  // "已选{k}家店铺" names them on hover; any other text may be longer than the field.
  const QStringList names = selected_store_ids.size() > 1 ? chosen_store_names() : QStringList();
  store_field_->setToolTip(names.isEmpty() ? store_field_->text() : names.join(QLatin1Char('\n')));
}

// Ids that are not in store_map are skipped, so the result can be shorter than the selection.
QStringList StoreSelectionMixin::chosen_store_names() const {
  QStringList names;
  for (const std::string& id : selected_store_ids) {
    const auto found = store_map.find(id);
    if (found != store_map.end()) names << store_display_name(found->second);
  }
  return names;
}

// The first case that fits wins: ordinary account, all stores, exactly one, several, none. With 12
// stores loaded, all stores gives "全部店铺（12家）"; before loading, the number is left out. A single id
// that store_map does not know falls through to the current store's text.
QString StoreSelectionMixin::_build_store_display_text() const {
  const api::AuthContext context = current_context();
  const QString current_store = _format_store_name_with_code(context.store_name, context.store_sys_code);
  if (!_is_head_store()) return current_store;
  if (select_all_stores) {
    const size_t count = all_stores().size();
    return count == 0 ? QStringLiteral("全部店铺") : QStringLiteral("全部店铺（%1家）").arg(count);
  }
  if (selected_store_ids.size() == 1) {
    const auto found = store_map.find(selected_store_ids.front());
    // A store without a name shows its code (or id), never "当前店铺".
    if (found != store_map.end()) return store_picker_line(found->second);
  }
  if (selected_store_ids.size() > 1) return QStringLiteral("已选%1家店铺").arg(selected_store_ids.size());
  return current_store;
}

void StoreSelectionMixin::_open_store_picker() {
  // Rebuilt right before the dialog opens, because _apply_store_selection() accepts only ids found
  // in this map.
  rebuild_store_map();
  const std::vector<Json>& stores = all_stores();
  if (stores.empty()) {
    frame_.dialogs().information(&frame_, QStringLiteral("提示"), QStringLiteral("店铺列表尚未加载，请稍后再试。"));
    return;
  }
  const auto choice = frame_.dialogs().choose_stores(&frame_, stores, selected_store_ids, select_all_stores);
  // No value means the dialog was left without confirming; the earlier choice then stays
  // untouched.
  if (choice) _apply_store_selection(choice->select_all, choice->ids, stores);
}

// Reads the selection to decide whether names go under the label, so select_all_stores and
// selected_store_ids must be updated before the call.
void StoreSelectionMixin::set_store_info_label(const QString& text) {
  if (frame_.main_app() == nullptr) return;
  frame_.main_app()->store_info_label()->setText(text);
  // Several stores are named under the label; any other choice names itself in it.
  frame_.main_app()->show_chosen_store_names(selected_store_ids.size() > 1 && !select_all_stores ? chosen_store_names()
                                                                                                : QStringList());
}

// Choosing all stores leaves selected_store_ids empty, and ids unknown to store_map are dropped.
// For a head store, exactly one store really switches the client to it; all, several or none only
// change the main window's label and leave the client's current store alone. The stores argument
// serves just for the count in the label.
void StoreSelectionMixin::_apply_store_selection(bool select_all, const std::vector<std::string>& ids,
                                                 const std::vector<Json>& stores) {
  select_all_stores = select_all;
  selected_store_ids.clear();
  if (!select_all) {
    for (const std::string& id : ids) {
      if (store_map.contains(id)) selected_store_ids.push_back(id);
    }
  }
  refresh_store_display();
  if (!_is_head_store()) return;

  const QString current_name = QString::fromStdString(current_context().store_name);
  if (select_all_stores) {
    set_store_info_label(QStringLiteral("门店名称：全部店铺（%1家）").arg(stores.size()));
  } else if (selected_store_ids.size() == 1) {
    const auto found = store_map.find(selected_store_ids.front());
    if (found != store_map.end()) {
      _switch_to_store(found->second);
    } else {
      set_store_info_label(QStringLiteral("门店名称：") + current_name);
    }
  } else if (selected_store_ids.size() > 1) {
    set_store_info_label(QStringLiteral("门店名称：已选%1家店铺").arg(selected_store_ids.size()));
  } else {
    set_store_info_label(QStringLiteral("门店名称：") + current_name);
  }
}

void StoreSelectionMixin::_switch_to_store(const Json& store) {
  const std::string id = store_field(store, "id");
  const std::string code = store_field(store, "storeSysCode");
  const std::string name = store_field(store, "storeName");
  // The id and the code are required for switching; the name may be empty, as the label has a
  // fallback for it.
  if (id.empty() || code.empty()) {
    frame_.dialogs().warning(&frame_, QStringLiteral("提示"), QStringLiteral("店铺信息不完整，无法切换。"));
    return;
  }
  try {
    frame_.api_client().switch_store(id, code, name);
  } catch (const api::ApiError& error) {
    frame_.dialogs().error(&frame_, QStringLiteral("错误"),
                           QStringLiteral("切换店铺失败：") + QString::fromUtf8(error.what()));
    return;
  }
  // Reached only after a successful switch, so after a failure the label goes on naming the
  // earlier store.
  set_store_info_label(QStringLiteral("门店名称：") + store_display_name(store));
}

// Returns copies, so a worker can use them without touching the state of the screen. It searches
// the current list itself, not store_map, and keeps the order of the selection. With "7" and "9"
// chosen and only "9" still listed, the result holds store "9" alone.
SelectedStores StoreSelectionMixin::_get_selected_store_list() const {
  const std::vector<Json>& stores = all_stores();
  if (!_is_head_store() || stores.empty()) return {};
  if (select_all_stores) {
    std::vector<std::string> ids;
    for (const Json& store : stores) {
      std::string id = store_field(store, "id");
      if (!id.empty()) ids.push_back(std::move(id));
    }
    // The stores are always passed on here, while ids stays absent if no record has one.
    SelectedStores result{stores, std::nullopt};
    if (!ids.empty()) result.ids = std::move(ids);
    return result;
  }
  std::vector<Json> chosen;
  std::vector<std::string> chosen_ids;
  for (const std::string& id : selected_store_ids) {
    const auto found = std::find_if(stores.begin(), stores.end(),
                                    [&id](const Json& store) { return store_field(store, "id") == id; });
    if (found == stores.end()) continue;
    chosen.push_back(*found);
    chosen_ids.push_back(id);
  }
  // Nothing chosen, or nothing left of the choice, gives both members absent, which stands for the
  // current store.
  if (chosen.empty() || chosen_ids.empty()) return {};
  return {std::move(chosen), std::move(chosen_ids)};
}

// Follows the same order of cases as the field's text, but without codes or brackets: 12 loaded
// stores give "全部店铺_12家", three chosen ones "多店铺3家". Characters that a file name cannot hold are
// not replaced here; default_export_file_name() does that for its parts.
QString StoreSelectionMixin::_get_store_export_name() const {
  const std::string current_name = current_context().store_name;
  if (!_is_head_store()) return store_name_or_unknown(current_name);
  if (select_all_stores) {
    const size_t count = all_stores().size();
    return count == 0 ? QStringLiteral("全部店铺") : QStringLiteral("全部店铺_%1家").arg(count);
  }
  if (selected_store_ids.size() == 1) {
    const auto found = store_map.find(selected_store_ids.front());
    if (found != store_map.end()) return store_display_name(found->second);
  }
  if (selected_store_ids.size() > 1) return QStringLiteral("多店铺%1家").arg(selected_store_ids.size());
  return store_name_or_unknown(current_name);
}

}  // namespace tabrix::gui
