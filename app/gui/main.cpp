// tabrix: the desktop report tool, or (with --mcp-bridge) the local AI bridge.
#include "ai_bridge/bridge_server.h"
#include "app/gui/desktop_app.h"
#include "app/gui/report_screens.h"

int main(int argc, char** argv) {
  // Decided before any window system is touched: the bridge runs headless.
  if (tabrix::bridge::wants_bridge(argc, argv)) return tabrix::bridge::run_server();
  return tabrix::gui::run_desktop(argc, argv, tabrix::gui::add_report_screens);
}
