#pragma once
// Every modal question a screen asks goes through Dialogs, so tests can answer
// them without a real event loop: QtDialogs shows real boxes, ScriptedDialogs
// (scripted_dialogs.h) records each call and returns pre-set answers.
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "common/json.h"

class QWidget;

namespace tabrix::gui {

enum class Answer { Yes, No, Cancel };

// What the store picker returns: all stores, or the chosen ids in list order.
struct StoreChoice {
  bool select_all = false;
  std::vector<std::string> ids;
  bool operator==(const StoreChoice&) const = default;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
  virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
  virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
  // Yes or No.
  virtual Answer ask_yes_no(QWidget* parent, const QString& title, const QString& text) = 0;
  // Yes, No or Cancel.
  virtual Answer ask_yes_no_cancel(QWidget* parent, const QString& title, const QString& text) = 0;
  // A path, or nothing when cancelled. filter like "CSV 文件 (*.csv)".
  virtual std::optional<QString> save_file(QWidget* parent, const QString& title, const QString& proposed_name,
                                           const QString& filter) = 0;
  virtual std::optional<QString> choose_folder(QWidget* parent, const QString& title) = 0;
  // The store picker; nothing when cancelled.
  virtual std::optional<StoreChoice> choose_stores(QWidget* parent, const std::vector<Json>& stores,
                                                   const std::vector<std::string>& initial_ids, bool select_all) = 0;
};

class QtDialogs : public Dialogs {
 public:
  void information(QWidget* parent, const QString& title, const QString& text) override;
  void warning(QWidget* parent, const QString& title, const QString& text) override;
  void error(QWidget* parent, const QString& title, const QString& text) override;
  Answer ask_yes_no(QWidget* parent, const QString& title, const QString& text) override;
  Answer ask_yes_no_cancel(QWidget* parent, const QString& title, const QString& text) override;
  std::optional<QString> save_file(QWidget* parent, const QString& title, const QString& proposed_name,
                                   const QString& filter) override;
  std::optional<QString> choose_folder(QWidget* parent, const QString& title) override;
  std::optional<StoreChoice> choose_stores(QWidget* parent, const std::vector<Json>& stores,
                                           const std::vector<std::string>& initial_ids, bool select_all) override;
};

}  // namespace tabrix::gui
