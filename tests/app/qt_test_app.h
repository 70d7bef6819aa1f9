#pragma once
// One QApplication for a whole test binary (offscreen), with the app's styles.
#include <QApplication>
#include <QDate>

#include "app/gui/styles.h"

namespace tabrix::gui::testing {

inline QApplication& qt_app() {
  static int argc = 1;
  static char name[] = "tabrix_gui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto* created = new QApplication(argc, argv);
    apply_application_styles(*created);
    return created;
  }();
  return *app;
}

// Readies a report screen for a test: the given (scripted) dialogs, today 2024-06-30, built.
template <typename Screen, typename Dialogs>
void build_test_screen(Screen& screen, Dialogs& dialogs) {
  screen.set_dialogs(&dialogs);
  screen.set_today([] { return QDate(2024, 6, 30); });
  screen.build();
}

}  // namespace tabrix::gui::testing

// Readable QString values in test failure messages.
#include <ostream>
#include <QString>
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
