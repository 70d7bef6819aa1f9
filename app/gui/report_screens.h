#pragma once
// The report screens built into the tabrix executable.
#include <vector>

#include "app/gui/menu.h"

namespace tabrix::gui {
struct DesktopParts;

// Each report replaces its own sidebar entry here:
//   set_screen_factory(menu, "销售分类统计", [&parts](QWidget* host, MainApplication& app) {
//     return new SalesStatisticsFrame(host, parts.report_services->sales, app.api_client(), &app);
//   });
void add_report_screens(std::vector<MenuEntry>& menu, DesktopParts& parts);
}  // namespace tabrix::gui
