// Fills a fresh report database for the interop runs: the bridge's own schema plus
// download markers of two stores in May 2024, a day of payments and one of item profit.
#include <iostream>

#include "reports/catalog/report_catalog.h"
#include "reports/item_profit/item_profit_tables.h"
#include "reports/payments/payment_flow_tables.h"
#include "store/marker_table.h"

// Exit code 2 stands for a wrong call and 1 for a failure while filling, so the caller can tell
// them apart.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: bridge_interop_fixture <database file>\n";
    return 2;
  }
  try {
    auto database = tabrix::reports::open_report_database(argv[1]);
    // The table has to exist before the markers below are written to it.
    tabrix::store::MarkerTable::create_standard(*database, "sales_daily_downloads");
    tabrix::store::MarkerTable markers(*database, "sales_daily_downloads");
    // The markers leave gaps: s1 has only May 1 and May 31, s2 only May 1 and May 2.
    markers.mark("s1", "一店", "2024-05-01");
    markers.mark("s2", "二店", "2024-05-01");
    markers.mark("s2", "二店", "2024-05-02");
    markers.mark("s1", "一店", "2024-05-31");
    tabrix::reports::payments::PaymentFlowTables payments(*database);
    // One amount is a JSON number and the other a string, so both forms pass through the upsert.
    // Together they make 19.50 for the day.
    payments.upsert_payment_flow_daily_records(
        "s1", "一店", "2024-05-02",
        {tabrix::Json{{"id", "p1"}, {"createdTime", "2024-05-02 09:00:00"}, {"payName", "现金"}, {"payAmt", 12}},
         tabrix::Json{{"id", "p2"}, {"createdTime", "2024-05-02 10:00:00"}, {"payName", "现金"}, {"payAmt", "7.50"}}});
    tabrix::reports::item_profit::ItemProfitTables profit(*database);
    // Profit is worked out as sales minus cost: A gives 100 - 60 = 40, B gives 10 - 12 = -2 and C
    // gives 50 - 48 = 2.
    const auto item = [](const char* code, const char* name, double sales, double cost) {
      return tabrix::Json{{"itemcode", code}, {"itemName", name},         {"salesAmt", sales},
                          {"salesQty", 1},    {"costAmt", cost},          {"profitAmt", sales - cost}};
    };
    profit.upsert_profit_daily_records("s1", "一店", "2024-05-03",
                                       {item("A", "高毛利", 100, 60), item("B", "亏本", 10, 12), item("C", "低毛利", 50, 48)});
  } catch (const std::exception& error) {
    std::cerr << "bridge_interop_fixture: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
