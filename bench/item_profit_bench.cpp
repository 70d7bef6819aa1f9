// The item profit report on a generated year: 20 stores x 365 days x 500 items (3.65 million rows),
// every day marked as downloaded, so whole months are answered from the monthly rollups.
//   build/bin/item_profit_bench [database file]   (default build/bench-data/item_profit_bench.sqlite)
// 1. get_aggregated_data over the whole year for all 20 stores (exact sums, rows formatted)
//    against the same grouped SELECT (plain SUM) over the daily rows in the sqlite3 shell on the
//    same file;
// 2. the same for one whole month (June);
// 3. storing one day of 2,000 items (one transaction): its time.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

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
  generate_daily_records(tables.database(), kStores, calendar_date(2024, 1, 1), calendar_date(2024, 12, 30), kItems,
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
  const auto versus_shell = [&](const char* label, const std::string& from, const std::string& to) {
    const std::filesystem::path query = file.parent_path() / "item_profit_range.sql";
    std::ofstream(query) << "SELECT item_code, MAX(item_name), MAX(vendor_name), MAX(self_num), MAX(cate_code), "
                            "MAX(category_name), MAX(order_channel), SUM(sales_amt) AS total, SUM(sales_qty), "
                            "SUM(cost_amt), SUM(profit_amt), SUM(untax_cost_amt), SUM(cost_tax_amt), "
                            "SUM(untax_sales_amt), SUM(sales_tax_amt), SUM(sales_price), COUNT(sales_price), "
                            "SUM(cost_price), COUNT(cost_price), SUM(profit_rate), COUNT(profit_rate) "
                            "FROM profit_daily WHERE store_id IN ("
                         << stores.sql_list << ") AND download_date BETWEEN '" << from << "' AND '" << to
                         << "' GROUP BY item_code ORDER BY total DESC;\n";
    shell_millis(file, query);  // warm the page cache
    const double best_shell = best_of(3, [&] { shell_millis(file, query); });
    std::size_t rows = 0;
    const double best_report = best_of(3, [&] { rows = service.get_aggregated_data(from, to, ids, 2).size(); });
    std::printf("%s, %d stores: get_aggregated_data %.0f ms (%zu rows)  sqlite3 shell %.0f ms  ratio %.2f\n", label,
                kStores, best_report, rows, best_shell, best_report / best_shell);
  };
  // 1. A year for all stores (December ends on the 30th: its last month is read from daily rows).
  versus_shell("year", "2024-01-01", "2024-12-30");
  // 2. One whole month.
  versus_shell("June", "2024-06-01", "2024-06-30");

  // 3. One day of 2,000 items in one transaction.
  std::mt19937 random(11);
  std::vector<Json> day;
  for (int i = 0; i < 2000; ++i) day.push_back(profit_record(i, random));
  const double best_store =
      best_of(3, [&] { service.tables().upsert_profit_daily_records("S999", "基准门店", "2024-12-31", day); });
  std::printf("one day of 2000 items stored in %.1f ms (best of 3)\n", best_store);
  database->execute("DELETE FROM profit_daily WHERE store_id = 'S999'");
  return 0;
}
