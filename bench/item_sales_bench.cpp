// The item sales report on a generated year: 20 stores x 365 days x 500 items (3.65 million rows).
//   build/bin/item_sales_bench [database file]   (default build/bench-data/item_sales_bench.sqlite)
// 1. get_aggregated_data over the whole year for all 20 stores (exact sums, rows formatted)
//    against the same grouped SELECT (plain SUM) in the sqlite3 shell on the same file;
// 2. storing one day of 2,000 items (one transaction): its time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "api/api_client.h"
#include "common/log.h"
#include "reports/catalog/report_catalog.h"
#include "reports/item_sales/item_sales_data_service.h"
#include "store/local_time.h"

using namespace tabrix;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kStores = 20;
constexpr int kItems = 500;

double millis_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string store_id(int s) { return "S" + std::to_string(100 + s); }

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
  std::mt19937 random(7);
  auto& database = tables.database();
  database.transaction([&] {
    for (int s = 0; s < kStores; ++s) {
      for (auto day = store::CalendarDate{std::chrono::year{2024}, std::chrono::January, std::chrono::day{1}};
           day <= store::CalendarDate{std::chrono::year{2024}, std::chrono::December, std::chrono::day{30}};
           day = store::next_day(day)) {
        std::vector<Json> records;
        records.reserve(kItems);
        for (int i = 0; i < kItems; ++i) records.push_back(item_record(i, random));
        tables.upsert_item_daily_records(store_id(s), "门店" + std::to_string(s), store::format_iso_date(day), records);
      }
    }
  });
}

double shell_millis(const std::filesystem::path& file, const std::filesystem::path& query) {
  const std::string command = "sqlite3 '" + file.string() + "' < '" + query.string() + "' > /dev/null";
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "sqlite3 failed: %s\n", command.c_str());
  return millis_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path file = argc > 1 ? argv[1] : "build/bench-data/item_sales_bench.sqlite";
  std::filesystem::create_directories(file.parent_path());
  std::FILE* quiet = std::fopen("/dev/null", "w");
  set_log_output(quiet);  // the [SQL查询] lines would dominate the output

  const bool fresh = !std::filesystem::exists(file);
  auto database = reports::open_report_database(file);
  api::ApiClient client;
  reports::item_sales::ItemSalesDataService service(client, *database);
  if (fresh) {
    const auto start = Clock::now();
    generate(service.tables());
    std::printf("generated %d stores x 365 days x %d items in %.0f ms\n", kStores, kItems, millis_since(start));
  }
  std::vector<std::string> ids;
  std::string id_list;
  for (int s = 0; s < kStores; ++s) {
    ids.push_back(store_id(s));
    id_list += (s ? ", '" : "'") + store_id(s) + "'";
  }

  // 1. A year for all stores.
  const std::filesystem::path query = file.parent_path() / "item_sales_year.sql";
  std::ofstream(query) << "SELECT item_id, item_code, MAX(item_name), MAX(self_num), MAX(category_name), "
                          "MAX(unit_name), MAX(vendor_name), MAX(brand_name), MAX(order_channel), MAX(sales_type), "
                          "MAX(cashier_name), MAX(download_flag), SUM(qty), SUM(sales_qty), SUM(retail_price), "
                          "COUNT(retail_price), SUM(cost_price), SUM(sales_price), SUM(purchase_price), "
                          "COUNT(purchase_price), SUM(gain), SUM(sales_price_percent), COUNT(sales_price_percent), "
                          "SUM(association_rate), COUNT(association_rate), SUM(average_discount_rate), "
                          "COUNT(average_discount_rate), SUM(ly_amt) AS total FROM item_sales_daily WHERE store_id IN ("
                       << id_list
                       << ") AND download_date BETWEEN '2024-01-01' AND '2024-12-30' GROUP BY item_id, item_code "
                          "ORDER BY total DESC;\n";
  shell_millis(file, query);  // warm the page cache
  double best_shell = 1e18, best_report = 1e18;
  std::size_t rows = 0;
  for (int run = 0; run < 3; ++run) {
    best_shell = std::min(best_shell, shell_millis(file, query));
    const auto start = Clock::now();
    rows = service.get_aggregated_data("2024-01-01", "2024-12-30", ids, 2).size();
    best_report = std::min(best_report, millis_since(start));
  }
  std::printf("year, %d stores: get_aggregated_data %.0f ms (%zu rows)  sqlite3 shell %.0f ms  ratio %.2f\n", kStores,
              best_report, rows, best_shell, best_report / best_shell);

  // 2. One day of 2,000 items: one delete and 2,000 inserts through one prepared statement,
  //    in the one transaction of upsert_item_daily_records.
  std::mt19937 random(11);
  std::vector<Json> day;
  for (int i = 0; i < 2000; ++i) day.push_back(item_record(i, random));
  double best_store = 1e18;
  for (int run = 0; run < 3; ++run) {
    const auto start = Clock::now();
    service.tables().upsert_item_daily_records("S999", "基准门店", "2024-12-31", day);
    best_store = std::min(best_store, millis_since(start));
  }
  std::printf("one day of 2000 items stored in %.1f ms (best of 3)\n", best_store);
  database->execute("DELETE FROM item_sales_daily WHERE store_id = 'S999'");
  return 0;
}
