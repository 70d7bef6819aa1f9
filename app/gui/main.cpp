// tabrix: the desktop report tool, or (with --mcp-bridge) the local AI bridge.
#include <cstring>
#include <iostream>

#include "app/gui/desktop_app.h"
#include "app/gui/report_screens.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--mcp-bridge") == 0) {
      // Decided before any window system is touched: the bridge runs headless.
      std::cerr << "[AI桥接] 此版本未包含 AI 桥接服务 (--mcp-bridge)\n";
      return 2;
    }
  }
  return tabrix::gui::run_desktop(argc, argv, tabrix::gui::add_report_screens);
}
