#pragma once
#include <functional>
#include <vector>

#include "app/gui/menu.h"

namespace tabrix::gui {

struct DesktopParts;

// Puts the report screens of this build into the sidebar menu.
using ScreenSetup = std::function<void(std::vector<MenuEntry>& menu, DesktopParts& parts)>;

// The desktop tool: start-up, login window, event loop. Returns the exit code.
int run_desktop(int argc, char** argv, const ScreenSetup& add_report_screens);

}  // namespace tabrix::gui
