#include "app/gui/report_screens.h"

#include "app/gui/desktop_startup.h"

namespace tabrix::gui {

void add_report_screens(std::vector<MenuEntry>& /*menu*/, DesktopParts& /*parts*/) {}

}  // namespace tabrix::gui
