// Fills a fresh report database for the interop runs: the bridge's own schema plus
// download markers of two stores in May 2024.
#include <iostream>

#include "reports/catalog/report_catalog.h"
#include "store/marker_table.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: bridge_interop_fixture <database file>\n";
    return 2;
  }
  try {
    auto database = tabrix::reports::open_report_database(argv[1]);
    tabrix::store::MarkerTable::create_standard(*database, "sales_daily_downloads");
    tabrix::store::MarkerTable markers(*database, "sales_daily_downloads");
    markers.mark("s1", "一店", "2024-05-01");
    markers.mark("s2", "二店", "2024-05-01");
    markers.mark("s2", "二店", "2024-05-02");
    markers.mark("s1", "一店", "2024-05-31");
  } catch (const std::exception& error) {
    std::cerr << "bridge_interop_fixture: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
