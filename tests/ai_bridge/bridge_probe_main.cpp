// A stand-in for the tabrix executable in process tests: the same bridge entry point,
// plus a writer mode that plays the desktop program filling the database.
#include <ctime>
#include <iostream>
#include <string>

#include "ai_bridge/bridge_server.h"
#include "reports/catalog/report_catalog.h"
#include "store/marker_table.h"

namespace {
// Marks `days` consecutive days from 2024-01-01 for store s1, one transaction each.
int write_markers(const std::string& database, int days) {
  auto db = tabrix::reports::open_report_database(database);
  tabrix::store::MarkerTable::create_standard(*db, "sales_daily_downloads");
  tabrix::store::MarkerTable markers(*db, "sales_daily_downloads");
  for (int day = 0; day < days; ++day) {
    char date[16];
    std::tm tm{};
    tm.tm_year = 124;
    tm.tm_mon = 0;
    tm.tm_mday = 1 + day;
    tm.tm_hour = 12;
    std::mktime(&tm);
    std::strftime(date, sizeof date, "%Y-%m-%d", &tm);
    markers.mark("s1", "一店", date);
  }
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (tabrix::bridge::wants_bridge(argc, argv)) return tabrix::bridge::run_server();
  if (argc == 4 && std::string(argv[1]) == "--write-markers") return write_markers(argv[2], std::stoi(argv[3]));
  std::cerr << "usage: bridge_probe --mcp-bridge | --write-markers <db> <days>\n";
  return 2;
}
