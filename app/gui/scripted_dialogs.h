#pragma once
// Dialogs for tests: records every box and question, answers from queues.
// Unanswered questions get No / cancel, so a forgotten answer never blocks.
#include <deque>
#include <optional>
#include <vector>

#include "app/gui/dialogs.h"

namespace tabrix::gui {

class ScriptedDialogs : public Dialogs {
 public:
  enum class Kind { Information, Warning, Error, YesNo, YesNoCancel, SaveFile, ChooseFolder, ChooseStores };
  struct Shown {
    Kind kind;
    QString title;
    QString text;  // message, or proposed file name for SaveFile
  };

  std::vector<Shown> shown;
  std::deque<Answer> answers;
  std::deque<QString> paths;  // for save_file and choose_folder; empty = cancelled
  std::deque<std::optional<StoreChoice>> store_choices;

  // Arguments of the last store picker call.
  std::vector<Json> last_picker_stores;
  std::vector<std::string> last_picker_ids;
  bool last_picker_select_all = false;

  const Shown* last() const { return shown.empty() ? nullptr : &shown.back(); }

  void information(QWidget*, const QString& title, const QString& text) override;
  void warning(QWidget*, const QString& title, const QString& text) override;
  void error(QWidget*, const QString& title, const QString& text) override;
  Answer ask_yes_no(QWidget*, const QString& title, const QString& text) override;
  Answer ask_yes_no_cancel(QWidget*, const QString& title, const QString& text) override;
  std::optional<QString> save_file(QWidget*, const QString& title, const QString& proposed_name,
                                   const QString& filter) override;
  std::optional<QString> choose_folder(QWidget*, const QString& title) override;
  std::optional<StoreChoice> choose_stores(QWidget*, const std::vector<Json>& stores,
                                           const std::vector<std::string>& initial_ids, bool select_all) override;

 private:
  std::optional<QString> next_path();
};

}  // namespace tabrix::gui
