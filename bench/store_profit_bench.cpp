// The store profit report on a generated year: 200 stores x 365 days, one line a store-day
// (73,000 lines).
//   build/bin/store_profit_bench [database file]   (default build/bench-data/store_profit_bench.sqlite)
// 1. get_store_profit_data over the whole year for all 200 stores (the store lines summed exactly,
//    sorted by sales, and the range's totals) against the same two statements (the grouped SELECT
//    and the totals, plain SUM) in the sqlite3 shell on the same file;
// 2. the same for one month (June).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "api/api_client.h"
#include "bench/bench_support.h"
#include "reports/catalog/report_catalog.h"
#include "reports/store_profit/store_profit_data_service.h"
#include "store/local_time.h"

using namespace tabrix;
using bench::Clock;
using bench::millis_since;

namespace {

constexpr int kStores = 200;

Json store_line(std::mt19937& random) {
  std::uniform_int_distribution<int> cents(500000, 9000000), units(200, 3000);
  const double sales = cents(random) / 100.0;
  // Multiplying by 72 gives 72% of sales already in cents; the cast drops the fraction and the
  // division returns to whole units.
  const double cost = static_cast<long long>(sales * 72) / 100.0;
  const double untaxed_sales = static_cast<long long>(sales / 1.13 * 100) / 100.0;
  const double untaxed_cost = static_cast<long long>(cost / 1.13 * 100) / 100.0;
  return Json{{"storeName", "门店"},
              {"salesAmt", sales},
              {"unTaxSalesAmt", untaxed_sales},
              {"salesTaxAmt", static_cast<long long>((sales - untaxed_sales) * 100 + 0.5) / 100.0},
              {"salesQty", units(random)},
              {"costAmt", cost},
              {"unTaxCostAmt", untaxed_cost},
              {"costTaxAmt", static_cast<long long>((cost - untaxed_cost) * 100 + 0.5) / 100.0},
              {"profitAmt", static_cast<long long>((sales - cost) * 100 + 0.5) / 100.0},
              {"profitRate", 28.0},
              {"unProfitAmt", static_cast<long long>((untaxed_sales - untaxed_cost) * 100 + 0.5) / 100.0},
              {"unProfitRate", 28.0}};
}

// Fills the report's tables through the service's own upsert and mark calls, with one record for
// each store and day.
void generate(reports::store_profit::StoreProfitTables& tables) {
  bench::generate_daily_records(
      tables.database(), kStores, bench::calendar_date(2024, 1, 1), bench::calendar_date(2024, 12, 30), 1,
      [](int, std::mt19937& random) { return store_line(random); },
      [&](const std::string& id, const std::string& name, const std::string& date, const std::vector<Json>& records) {
        tables.upsert_store_profit_records(id, name, date, records);
        // Marked only after its records are stored, so a failing upsert leaves the day unmarked.
        tables.mark_store_profit_downloaded(id, name, date);
      });
}

}  // namespace

int main(int argc, char** argv) {
  const bench::BenchFile bench_file(argc, argv, "store_profit_bench.sqlite");
  const std::filesystem::path& file = bench_file.path();
  // Generation is skipped when the file is already there from an earlier run, which makes repeated
  // runs much quicker.
  const bool fresh = bench_file.fresh();
  auto database = reports::open_report_database(file);
  api::ApiClient client;
  reports::store_profit::StoreProfitDataService service(client, *database);
  if (fresh) {
    const auto start = Clock::now();
    generate(service.tables());
    std::printf("generated %d stores x 365 days in %.0f ms\n", kStores, millis_since(start));
  }
  const bench::GeneratedStores stores = bench::generated_stores(kStores);
  const std::vector<std::string>& ids = stores.ids;
  const std::string& id_list = stores.sql_list;

  // Times the service and the sqlite3 shell over one date range. Both shell statements share the
  // same WHERE text, so their lines and totals cover the same rows.
  const auto compare = [&](const char* label, const std::string& from, const std::string& to) {
    // BETWEEN includes both ends, and dates written as YYYY-MM-DD compare as text in calendar
    // order.
    const std::string where = " FROM store_profit WHERE download_date BETWEEN '" + from + "' AND '" + to +
                              "' AND store_id IN (" + id_list + ")";
    const std::string sums =
        "SUM(sales_amt), SUM(sales_qty), SUM(cost_amt), SUM(profit_amt), SUM(un_tax_cost_amt), SUM(cost_tax_amt), "
        "SUM(un_tax_sales_amt), SUM(sales_tax_amt)";
    long long lines = 0;
    // The shell gets two statements because the service's answer also holds both parts: a line for
    // each store and the totals of the range.
    const bench::VersusShell best = bench::versus_shell(
        file, "store_profit_range.sql",
        "SELECT store_id, store_name, " + sums + where + " GROUP BY store_id, store_name ORDER BY store_id, store_name;\n" +
            "SELECT COUNT(*), " + sums + where + ";\n",
        [&] { lines = service.get_store_profit_data(from, to, 1, 10, ids).total; });
    std::printf("%s, %d stores: get_store_profit_data %.1f ms (%lld store lines)  sqlite3 shell %.1f ms  ratio %.2f\n",
                label, kStores, best.report, lines, best.shell, best.ratio());
  };
  compare("year", "2024-01-01", "2024-12-30");
  // June covers 30 days x 200 stores = 6,000 lines against the year's 73,000, which shows how the
  // time grows with the range.
  compare("June", "2024-06-01", "2024-06-30");
  return 0;
}
