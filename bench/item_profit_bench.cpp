// The item profit report on a generated year: 20 stores x 365 days (2023) x 500 items (3.65
// million rows), every day marked as downloaded, so whole months are answered from the monthly
// rollups.
//   build/bin/item_profit_bench [database file]   (default build/bench-data/item_profit_bench.sqlite)
// 1. get_aggregated_data over the whole year for all 20 stores (exact sums, rows formatted)
//    against the same grouped SELECT (plain SUM) over the daily rows in the sqlite3 shell on the
//    same file;
// 2. the same for the year up to 15 December: a range ending inside a month, as a year to date
//    does, reads that month's days from the daily rows;
// 3. the same for one whole month (June);
// 4. storing one day of 2,000 items (one transaction): its time.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "api/api_client.h"
#include "bench/bench_support.h"
#include "common/log.h"
#include "reports/catalog/report_catalog.h"
#include "reports/item_profit/profit_data_service.h"

using namespace tabrix;
using namespace tabrix::bench;

namespace {

constexpr int kStores = 20;
constexpr int kItems = 500;

Json profit_record(int item, std::mt19937& random) {
  std::uniform_int_distribution<int> cents(100, 50000);
  std::uniform_int_distribution<int> count(1, 30);
  const int qty = count(random);
  const double amount = cents(random) / 100.0;
  const double cost = static_cast<int>(amount * 70) / 100.0;
  return Json{{"itemcode", "69" + std::to_string(100000 + item)}, {"itemName", "商品" + std::to_string(item)},
              {"vendorName", "供应商" + std::to_string(item % 25)},  {"selfNum", "H" + std::to_string(item)},
              {"cateCode", std::to_string(item % 40)},               {"categoryName", "类别" + std::to_string(item % 40)},
              {"salesPrice", amount / qty},                          {"salesAmt", amount},
              {"salesQty", qty},                                     {"costPrice", cost / qty},
              {"costAmt", cost},                                     {"profitAmt", amount - cost},
              {"profitRate", nullptr},                               {"unTaxCostAmt", cost / 1.13},
              {"costTaxAmt", cost - cost / 1.13},                    {"unTaxSalesAmt", amount / 1.13},
              {"salesTaxAmt", amount - amount / 1.13},               {"orderChannel", "门店"}};
}

void generate(reports::item_profit::ItemProfitTables& tables) {
  generate_daily_records(tables.database(), kStores, calendar_date(2023, 1, 1), calendar_date(2023, 12, 31), kItems,
                         profit_record,
                         [&](const std::string& id, const std::string& name, const std::string& date,
                             const std::vector<Json>& records) {
                           tables.upsert_profit_daily_records(id, name, date, records);
                           tables.mark_profit_day_downloaded(id, name, date);
                         });
}

}  // namespace

int main(int argc, char** argv) {
  const BenchFile bench(argc, argv, "item_profit_bench.sqlite");
  const std::filesystem::path& file = bench.path();
  const bool fresh = bench.fresh();
  auto database = reports::open_report_database(file);
  api::ApiClient client;
  reports::item_profit::ProfitDataService service(client, *database);
  if (fresh) {
    const auto start = Clock::now();
    generate(service.tables());
    std::printf("generated %d stores x 365 days x %d items in %.0f ms\n", kStores, kItems, millis_since(start));
  }
  const GeneratedStores stores = generated_stores(kStores);
  const std::vector<std::string>& ids = stores.ids;

  // The report against the same grouped SELECT over the daily rows in the sqlite3 shell.
  // The shell's query is left beside the file (item_profit_year.sql is the year's, for
  // bench/year_vs_shell.sh).
  const auto compare_year = [&](const char* label, const std::string& from, const std::string& to,
                                const char* query_file) {
    std::ostringstream sql;
    sql << "SELECT item_code, MAX(item_name), MAX(vendor_name), MAX(self_num), MAX(cate_code), "
                            "MAX(category_name), MAX(order_channel), SUM(sales_amt) AS total, SUM(sales_qty), "
                            "SUM(cost_amt), SUM(profit_amt), SUM(untax_cost_amt), SUM(cost_tax_amt), "
                            "SUM(untax_sales_amt), SUM(sales_tax_amt), SUM(sales_price), COUNT(sales_price), "
                            "SUM(cost_price), COUNT(cost_price), SUM(profit_rate), COUNT(profit_rate) "
                            "FROM profit_daily WHERE store_id IN ("
                         << stores.sql_list << ") AND download_date BETWEEN '" << from << "' AND '" << to
                         << "' GROUP BY item_code ORDER BY total DESC;\n";
    std::size_t rows = 0;
    const VersusShell best = versus_shell(file, query_file, sql.str(),
                                          [&] { rows = service.get_aggregated_data(from, to, ids, 2).size(); });
    std::printf("%s, %d stores: get_aggregated_data %.0f ms (%zu rows)  sqlite3 shell %.0f ms  ratio %.2f\n", label,
                kStores, best.report, rows, best.shell, best.ratio());
  };
  // 1. A year for all stores.
  compare_year("year", "2023-01-01", "2023-12-31", "item_profit_year.sql");
  // 2. A range ending inside a month.
  compare_year("to 15 December", "2023-01-01", "2023-12-15", "item_profit_range.sql");
  // 3. One whole month.
  compare_year("June", "2023-06-01", "2023-06-30", "item_profit_range.sql");

  // 4. One day of 2,000 items in one transaction.
  std::mt19937 random(11);
  std::vector<Json> day;
  for (int i = 0; i < 2000; ++i) day.push_back(profit_record(i, random));
  const double best_store =
      best_of(3, [&] { service.tables().upsert_profit_daily_records("S999", "基准门店", "2024-12-31", day); });
  std::printf("one day of 2000 items stored in %.1f ms (best of 3)\n", best_store);
  database->execute("DELETE FROM profit_daily WHERE store_id = 'S999'");
  return 0;
}
