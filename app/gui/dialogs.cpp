/*
 * Answers each modal question with a real Qt box and turns Qt's result into the neutral types of
 * Dialogs, so callers never handle button codes or empty paths. Each call blocks until the user
 * closes the box. Leaving a file, folder or store dialog without a choice comes back as an empty
 * optional.
 */
#include "app/gui/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

#include "app/gui/store_selection_dialog.h"

namespace tabrix::gui {

void QtDialogs::information(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::information(parent, title, text);
}

void QtDialogs::warning(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::warning(parent, title, text);
}

void QtDialogs::error(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::critical(parent, title, text);
}

Answer QtDialogs::ask_yes_no(QWidget* parent, const QString& title, const QString& text) {
  // Every result other than the Yes button counts as No, so only an explicit Yes lets the caller
  // go ahead.
  return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes
             ? Answer::Yes
             : Answer::No;
}

Answer QtDialogs::ask_yes_no_cancel(QWidget* parent, const QString& title, const QString& text) {
  switch (QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes:
      return Answer::Yes;
    case QMessageBox::No:
      return Answer::No;
    // Closing the box with Escape also ends here, so leaving without a choice means Cancel and not
    // No.
    default:
      return Answer::Cancel;
  }
}

std::optional<QString> QtDialogs::save_file(QWidget* parent, const QString& title, const QString& proposed_name,
                                            const QString& filter) {
  const QString path = QFileDialog::getSaveFileName(parent, title, proposed_name, filter);
  // Qt reports a cancelled dialog as an empty string, which must not reach a caller as a path to
  // write to.
  if (path.isEmpty()) return std::nullopt;
  return path;
}

std::optional<QString> QtDialogs::choose_folder(QWidget* parent, const QString& title) {
  const QString path = QFileDialog::getExistingDirectory(parent, title);
  if (path.isEmpty()) return std::nullopt;
  return path;
}

std::optional<StoreChoice> QtDialogs::choose_stores(QWidget* parent, const std::vector<Json>& stores,
                                                    const std::vector<std::string>& initial_ids, bool select_all) {
  StoreSelectionDialog dialog(parent, stores, initial_ids, select_all);
  return dialog.show_modal();
}

}  // namespace tabrix::gui
