// The item sales report on a generated year: 20 stores x 365 days (2023) x 500 items
// (3.65 million rows), every day marked as downloaded.
//   build/bin/item_sales_bench [database file]   (default build/bench-data/item_sales_bench.sqlite)
// Prints, best of three where repeated:
// 1. the year for all 20 stores through get_aggregated_data (exact sums, rows formatted),
//    answered from the monthly rollups, against the same grouped SELECT over the daily rows
//    (plain SUM) in the sqlite3 shell; and the same report from the daily rows alone;
// 2. the first query after a month completes: the year with December's 20 store-months not
//    yet rolled up (their build included), and one store-month's build alone (what the
//    download that completes a month adds);
// 3. a range with partial months at both ends (2023-01-15 to 2023-12-15);
// 4. storing one day of 2,000 items (one transaction);
// 5. the file: bytes per million daily rows, in use and on disk.
// The shell query is left in item_sales_year.sql beside the file, for `sqlite3 FILE ".read …"`.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "api/api_client.h"
#include "bench/bench_support.h"
#include "common/log.h"
#include "reports/catalog/report_catalog.h"
#include "reports/item_sales/item_sales_data_service.h"

using namespace tabrix;
using namespace tabrix::bench;

namespace {

constexpr int kStores = 20;
constexpr int kItems = 500;
constexpr double kDailyRows = kStores * 365.0 * kItems;

Json item_record(int item, std::mt19937& random) {
  std::uniform_int_distribution<int> cents(100, 50000);
  std::uniform_int_distribution<int> count(1, 30);
  const int qty = count(random);
  const double amount = cents(random) / 100.0;
  const double cost = static_cast<int>(amount * 70) / 100.0;
  return Json{{"itemId", "I" + std::to_string(10000 + item)}, {"itemCode", "69" + std::to_string(100000 + item)},
              {"itemName", "商品" + std::to_string(item)},      {"categoryName", "类别" + std::to_string(item % 40)},
              {"unitName", "个"},                                {"vendorName", "供应商" + std::to_string(item % 25)},
              {"brandName", "品牌" + std::to_string(item % 30)},  {"qty", qty},
              {"salesQty", qty},                                 {"retailPrice", amount / qty},
              {"costPrice", cost},                               {"salesPrice", amount},
              {"purchasePrice", cost / qty},                     {"gain", amount - cost},
              {"salesPricePercent", 0.2},                        {"associationRate", 1.5},
              {"averageDiscountRate", 95.5},                     {"lyAmt", 0},
              {"orderChannel", "门店"}};
}

void generate(reports::item_sales::ItemSalesTables& tables) {
  generate_daily_records(tables.database(), kStores, calendar_date(2023, 1, 1), calendar_date(2023, 12, 31), kItems,
                         item_record,
                         [&](const std::string& id, const std::string& name, const std::string& date,
                             const std::vector<Json>& records) {
                           tables.upsert_item_daily_records(id, name, date, records);
                           tables.mark_item_day_downloaded(id, name, date);
                         });
}

void drop_rollups_of(store::DatabaseManager& database, const std::string& month_key) {
  database.execute("DELETE FROM rollup_months WHERE rollup = 'item_sales_rollup' AND month_key = ?", {month_key});
  database.execute("DELETE FROM item_sales_rollup WHERE month_key = ?", {month_key});
}

}  // namespace

int main(int argc, char** argv) {
  const BenchFile bench(argc, argv, "item_sales_bench.sqlite");
  const std::filesystem::path& file = bench.path();
  const bool fresh = bench.fresh();
  auto database = reports::open_report_database(file);
  api::ApiClient client;
  reports::item_sales::ItemSalesDataService service(client, *database);
  auto& rollup = service.tables().rollup();
  if (fresh) {
    const auto start = Clock::now();
    generate(service.tables());
    std::printf("generated %d stores x 365 days x %d items in %.0f ms\n", kStores, kItems, millis_since(start));
  }
  const GeneratedStores stores = generated_stores(kStores);
  const std::vector<std::string>& ids = stores.ids;
  const auto year = [&] { return service.get_aggregated_data("2023-01-01", "2023-12-31", ids, 2).size(); };

  // The shell's grouped SELECT over the daily rows: the floor a report from daily rows has.
  std::ostringstream year_sql;
  year_sql << "SELECT item_id, item_code, MAX(item_name), MAX(self_num), MAX(category_name), "
                          "MAX(unit_name), MAX(vendor_name), MAX(brand_name), MAX(order_channel), MAX(sales_type), "
                          "MAX(cashier_name), MAX(download_flag), SUM(qty), SUM(sales_qty), SUM(retail_price), "
                          "COUNT(retail_price), SUM(cost_price), SUM(sales_price), SUM(purchase_price), "
                          "COUNT(purchase_price), SUM(gain), SUM(sales_price_percent), COUNT(sales_price_percent), "
                          "SUM(association_rate), COUNT(association_rate), SUM(average_discount_rate), "
                          "COUNT(average_discount_rate), SUM(ly_amt) AS total FROM item_sales_daily WHERE store_id IN ("
                       << stores.sql_list
                       << ") AND download_date BETWEEN '2023-01-01' AND '2023-12-31' GROUP BY item_id, item_code "
                          "ORDER BY total DESC;\n";

  // 1. A year for all stores; the first run builds whatever rollups a fresh file lacks.
  const auto start = Clock::now();
  std::size_t rows = year();
  std::printf("first year query (rollups built where missing): %.0f ms, %zu store-months rolled up\n",
              millis_since(start), rollup.built_months().size());
  const VersusShell best = versus_shell(file, "item_sales_year.sql", year_sql.str(), [&] { rows = year(); });
  std::printf("year, %d stores: get_aggregated_data %.0f ms (%zu rows)  sqlite3 shell %.0f ms  ratio %.3f\n", kStores,
              best.report, rows, best.shell, best.ratio());
  rollup.set_daily_rows_only(true);
  const double daily = best_of(1, [&] { year(); });
  rollup.set_daily_rows_only(false);
  std::printf("year from the daily rows alone: %.0f ms  ratio to the shell %.2f\n", daily, daily / best.shell);

  // 2. December just completed: its rollups are built by the first query.
  drop_rollups_of(*database, "2023-12");
  const double completed = best_of(1, [&] { year(); });
  std::printf("first year query after December completed (20 store-months built): %.0f ms  ratio to the "
              "daily-row query %.2f\n",
              completed, completed / daily);
  drop_rollups_of(*database, "2023-12");
  const double one_build = best_of(1, [&] { rollup.build_if_complete(ids[0], "2023-12"); });
  std::printf("one store-month rolled up on its own (the download that completes it): %.1f ms\n", one_build);
  year();

  // 3. Partial months at both ends: their days are read from the daily rows.
  const double partial =
      best_of(3, [&] { service.get_aggregated_data("2023-01-15", "2023-12-15", ids, 2); });
  std::printf("2023-01-15 to 2023-12-15, %d stores: %.0f ms\n", kStores, partial);

  // 4. One day of 2,000 items: one delete and 2,000 inserts through one prepared statement,
  //    in the one transaction of upsert_item_daily_records.
  std::mt19937 random(11);
  std::vector<Json> day;
  for (int i = 0; i < 2000; ++i) day.push_back(item_record(i, random));
  const double stored =
      best_of(3, [&] { service.tables().upsert_item_daily_records("S999", "基准门店", "2023-12-31", day); });
  std::printf("one day of 2000 items stored in %.1f ms (best of 3)\n", stored);
  database->execute("DELETE FROM item_sales_daily WHERE store_id = 'S999'");

  // 5. The file.
  const double page = static_cast<double>(database->query_value("PRAGMA page_size").as_integer());
  const double pages = static_cast<double>(database->query_value("PRAGMA page_count").as_integer());
  const double free_pages = static_cast<double>(database->query_value("PRAGMA freelist_count").as_integer());
  std::printf("file: %.1f MB per million daily rows in use, %.1f MB on disk\n",
              (pages - free_pages) * page / kDailyRows, pages * page / kDailyRows);
  return 0;
}
