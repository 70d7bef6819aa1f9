#pragma once
// A hook on a widget losing the keyboard focus (the event itself goes on as usual).
#include <functional>

class QObject;

namespace tabrix::gui {

// Calls action each time `watched` loses the focus, for as long as it lives.
void call_on_focus_out(QObject* watched, std::function<void()> action);

}  // namespace tabrix::gui
