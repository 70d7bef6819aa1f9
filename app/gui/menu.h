#pragma once
// The twelve sidebar entries: button text, page title and how to build the screen.
//
// The tabrix executable starts from standard_menu() and replaces each entry
// whose report screen exists (report_screens.cpp); an entry nobody replaced
// shows an empty screen under its page title.
#include <functional>
#include <vector>

#include <QString>

class QWidget;

namespace tabrix::gui {

class BaseMenuFrame;
class MainApplication;

// Builds one screen inside host (constructor only; the main window runs build()).
using ScreenFactory = std::function<BaseMenuFrame*(QWidget* host, MainApplication& main_app)>;

struct MenuEntry {
  QString button_text;
  QString page_title;
  ScreenFactory factory;
};

// The twelve entries in sidebar order, each with an empty placeholder screen.
std::vector<MenuEntry> standard_menu();

// Replaces the factory of the entry with this button text; false when there is none.
bool set_screen_factory(std::vector<MenuEntry>& menu, const QString& button_text, ScreenFactory factory);

}  // namespace tabrix::gui
