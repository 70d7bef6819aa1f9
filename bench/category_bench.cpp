// The category report on a generated calendar year (2023, every day marked, so every month
// is answered from its rollup): 20 stores x 365 days x 60 categories.
//   build/bin/category_bench [database file]   (default build/bench-data/category_bench.sqlite)
// 1. get_aggregated_data over the whole year for all 20 stores (rows formatted) against the
//    same grouped SELECT in the sqlite3 shell on the same file;
// 2. one whole past month of one store, first run (daily rows, summary saved) and second run
//    (answered from the monthly summary).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "api/api_client.h"
#include "bench/bench_support.h"
#include "common/log.h"
#include "reports/catalog/report_catalog.h"
#include "reports/category/sales_data_service.h"
#include "store/local_time.h"

using namespace tabrix;
using namespace tabrix::bench;

namespace {

constexpr int kStores = 20;
constexpr int kCategories = 60;


// Fills sales_category_daily with kStores x 365 x kCategories = 438,000 rows. The generator has a
// fixed seed, so with the same standard library each regenerated file holds the same figures and
// timings stay comparable.
void generate(store::DatabaseManager& database) {
  std::mt19937 random(42);
  std::uniform_int_distribution<int> cents(0, 500000);
  std::uniform_int_distribution<int> count(0, 80);
  const std::string sql =
      "INSERT INTO sales_category_daily (store_id, store_name, download_date, parent_category, category_code, "
      "category_name, brand_name, vendor_name, quantity, sales_qty, sales_amt, return_qty, return_amt, void_qty, "
      "void_amt, cost, amount, gain, gain_amt_rate, order_count, stock_amount, order_channel, download_flag) "
      "VALUES (?, ?, ?, ?, ?, ?, '', '', ?, ?, ?, 0, 0, 0, 0, ?, ?, ?, ?, ?, ?, 'POS', 'daily')";
  // One transaction spans the whole year. Without it SQLite would commit after each insert, and
  // generating the file would take far longer.
  database.transaction([&] {
    for_each_store_day(kStores, calendar_date(2023, 1, 1), calendar_date(2023, 12, 31),
                       [&](int s, const std::string& date) {
                         for (int c = 0; c < kCategories; ++c) {
                           // Drawn as whole cents: 12345 becomes 123.45, and the range is 0.00 to
                           // 5000.00. Cost is 70% of it, which fits the constant gain rate of 30.0
                           // bound below.
                           const double amount = cents(random) / 100.0;
                           const double cost = amount * 0.7;
                           const int quantity = count(random);
                           // The 15 values must keep the order of the placeholders in sql. Integer
                           // division puts ten categories under each parent: c = 37 gives 大类3,
                           // C1037 and 分类37. Each category name thus has a single parent, so
                           // grouping by both yields exactly kCategories groups.
                           database.execute(sql, {store_id(s), store_name(s), date, "大类" + std::to_string(c / 10),
                                                  "C" + std::to_string(1000 + c), "分类" + std::to_string(c), quantity,
                                                  quantity, amount, cost, amount, amount - cost, 30.0, quantity / 2,
                                                  amount * 3});
                         }
                         // The day is marked once its 60 rows are in, inside the same transaction,
                         // so rows and marker are committed together.
                         store::MarkerTable(database, "sales_daily_downloads").mark(store_id(s), store_name(s), date);
                       });
  });
}

}  // namespace

int main(int argc, char** argv) {
  const BenchFile bench(argc, argv, "category_bench.sqlite");
  const std::filesystem::path& file = bench.path();
  const bool fresh = bench.fresh();
  auto database = reports::open_report_database(file);
  // A file that is not fresh is measured as it stands. After changing generate or the constants,
  // delete the old file or the new data is never written.
  if (fresh) {
    const auto start = Clock::now();
    generate(*database);
    std::printf("generated %d stores x 365 days x %d categories in %.0f ms\n", kStores, kCategories, millis_since(start));
  }
  // No login is made on this client, so the reports have to be answered from what the file already
  // holds.
  api::ApiClient offline;
  reports::category::SalesDataService service(offline, *database);
  std::vector<std::string> ids;
  for (int s = 0; s < kStores; ++s) ids.push_back(store_id(s));

  // The same grouped SELECT in the shell (the shell has no decimal_sum: plain SUM there).
  std::string in_list;
  // Builds a quoted list such as 'A', 'B'; the empty test keeps the comma off the first id.
  for (const auto& id : ids) in_list += (in_list.empty() ? "'" : ", '") + id + "'";
  const auto query = file.parent_path() / "category_year.sql";
  // The stream is a temporary, destroyed at the end of this statement, so the query is flushed and
  // closed before the shell reads it. The IS NULL branch is needed because NULL != '合计' is not
  // true in SQL and would drop rows without a name.
  std::ofstream(query)
      << "SELECT parent_category, MAX(category_code), category_name, SUM(quantity), SUM(sales_qty), SUM(sales_amt), "
         "SUM(return_qty), SUM(return_amt), SUM(void_qty), SUM(void_amt), SUM(cost), SUM(amount) AS total_amount, "
         "SUM(gain), AVG(gain_amt_rate), SUM(order_count), MAX(stock_amount), MAX(order_channel), MAX(download_flag) "
         "FROM sales_category_daily WHERE store_id IN ("
      << in_list
      << ") AND download_date BETWEEN '2023-01-01' AND '2023-12-31' AND (category_name IS NULL OR category_name != "
         "'合计') GROUP BY parent_category, category_name ORDER BY total_amount DESC;\n";

  std::vector<double> ours, shell;
  // Report and shell take turns within each run, so a slow spell of the machine tends to hit both
  // rather than just one.
  for (int run = 0; run < 5; ++run) {
    auto start = Clock::now();
    const auto rows = service.get_aggregated_data("2023-01-01", "2023-12-31", ids, 3);
    ours.push_back(millis_since(start));
    // 60 groups plus one extra row make 61. A different count is only reported on stderr; the
    // timing carries on.
    if (rows.size() != kCategories + 1) std::fprintf(stderr, "unexpected row count %zu\n", rows.size());
    shell.push_back(shell_millis(file, query));
  }
  // With five sorted samples, index 2 is the median, which one slow first run cannot shift much.
  // Changing the number of runs means changing that index too.
  std::sort(ours.begin(), ours.end());
  std::sort(shell.begin(), shell.end());
  std::printf("year, %d stores: get_aggregated_data median %.1f ms, sqlite3 shell median %.1f ms, ratio %.2f\n",
              kStores, ours[2], shell[2], ours[2] / shell[2]);

  // A summary left by an earlier run on the same file would let the first query skip the daily
  // rows, and both timings would then measure the same path.
  service.tables().delete_monthly_summary(ids[0], "2023-03");
  // Timed once, not repeated: this query saves the summary, so a second try would no longer be a
  // first run.
  auto start = Clock::now();
  service.get_aggregated_data("2023-03-01", "2023-03-31", {ids[0]}, 3, {Json{{"id", ids[0]}, {"storeName", "门店0"}}});
  const double first = millis_since(start);
  start = Clock::now();
  service.get_aggregated_data("2023-03-01", "2023-03-31", {ids[0]}, 3, {Json{{"id", ids[0]}, {"storeName", "门店0"}}});
  const double second = millis_since(start);
  std::printf("whole month, one store: first run %.2f ms (daily rows, summary saved), second run %.2f ms "
              "(monthly summary), second/first %.2f\n",
              first, second, second / first);
  return 0;
}
