#pragma once
// One QApplication for a whole test binary (offscreen), with the app's styles.
#include <QApplication>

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

}  // namespace tabrix::gui::testing

// Readable QString values in test failure messages.
#include <ostream>
#include <QString>
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
