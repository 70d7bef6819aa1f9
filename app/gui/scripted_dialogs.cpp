/*
 * Plays the user's part in dialogs without opening a window: calls are logged in shown, and
 * questions are answered from queues filled beforehand. Both yes/no questions draw on answers, and
 * the file and folder dialogs both draw on paths, so entries must be queued in the order the calls
 * will come, whichever method makes them.
 */
#include "app/gui/scripted_dialogs.h"

namespace tabrix::gui {

namespace {
template <typename T>
T take(std::deque<T>& queue, const T& fallback) {
  // An empty queue is a normal case; front() on it would be undefined.
  if (queue.empty()) return fallback;
  T value = queue.front();
  queue.pop_front();
  return value;
}
// A typed constant is needed because take deduces T from both arguments, which a bare std::nullopt
// would not match.
const std::optional<StoreChoice> kNoChoice;
}  // namespace

std::optional<QString> ScriptedDialogs::next_path() {
  if (paths.empty()) return std::nullopt;
  const QString path = paths.front();
  paths.pop_front();
  // An empty path is used up like any other: with "" and "a.csv" queued, the first call reports a
  // cancel and the second returns "a.csv".
  if (path.isEmpty()) return std::nullopt;
  return path;
}

void ScriptedDialogs::information(QWidget*, const QString& title, const QString& text) {
  shown.push_back({Kind::Information, title, text});
}

void ScriptedDialogs::warning(QWidget*, const QString& title, const QString& text) {
  shown.push_back({Kind::Warning, title, text});
}

void ScriptedDialogs::error(QWidget*, const QString& title, const QString& text) {
  shown.push_back({Kind::Error, title, text});
}

Answer ScriptedDialogs::ask_yes_no(QWidget*, const QString& title, const QString& text) {
  shown.push_back({Kind::YesNo, title, text});
  return take(answers, Answer::No);
}

Answer ScriptedDialogs::ask_yes_no_cancel(QWidget*, const QString& title, const QString& text) {
  shown.push_back({Kind::YesNoCancel, title, text});
  return take(answers, Answer::Cancel);
}

std::optional<QString> ScriptedDialogs::save_file(QWidget*, const QString& title, const QString& proposed_name,
                                                  const QString&) {
  // The proposed name is logged in the text field, and the file type filter is ignored.
  shown.push_back({Kind::SaveFile, title, proposed_name});
  return next_path();
}

std::optional<QString> ScriptedDialogs::choose_folder(QWidget*, const QString& title) {
  shown.push_back({Kind::ChooseFolder, title, {}});
  return next_path();
}

std::optional<StoreChoice> ScriptedDialogs::choose_stores(QWidget*, const std::vector<Json>& stores,
                                                          const std::vector<std::string>& initial_ids,
                                                          bool select_all) {
  shown.push_back({Kind::ChooseStores, QStringLiteral("选择店铺"), {}});
  // Overwritten by each call, so only the latest picker's arguments can be checked; shown keeps
  // one entry per call.
  last_picker_stores = stores;
  last_picker_ids = initial_ids;
  last_picker_select_all = select_all;
  return take(store_choices, kNoChoice);
}

}  // namespace tabrix::gui
