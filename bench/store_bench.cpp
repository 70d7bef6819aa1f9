// Timings of the report cache: a fully cached download cycle, storing one day's
// records, and summing stored figures exactly versus as doubles.
// Run: build/bin/store_bench [cycle|store|sum]
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>

#include "store/database_manager.h"
#include "store/download_cycle.h"
#include "store/number_format.h"

using namespace tabrix;
using namespace tabrix::store;
using Clock = std::chrono::steady_clock;

namespace {

// Converts through a floating-point millisecond duration, so parts of a millisecond survive: 1,500
// microseconds come back as 1.5.
double millis_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A session held wholly in memory, so the cycle can run without logging in. switch_store replaces
// just the three store fields; the token, domain and store type keep their starting values.
class CachedSession : public StoreSession {
 public:
  // Returned by value: a context the caller already holds does not change when switch_store runs
  // later.
  api::AuthContext auth() const override { return context_; }
  void switch_store(const std::string& id, const std::string& code, const std::string& name) override {
    context_.store_id = id;
    context_.store_sys_code = code;
    context_.store_name = name;
  }
  // Handed out by reference, so callers lock this session's own mutex.
  std::recursive_mutex& store_session_mutex() override { return mutex_; }

 private:
  api::AuthContext context_{.access_token = "t", .token_type = "Bearer", .refresh_token = "", .api_domain = "x",
                            .store_id = "HQ", .store_sys_code = "HQ", .store_name = "HQ", .area_code = "",
                            .operator_name = "", .username = "", .store_type = "2"};
  std::recursive_mutex mutex_;
};

// Marks each of 20 stores as downloaded for each day from 2024-01-01 to 2024-12-30, then asks the
// cycle for that same range. 2024 is a leap year, so stopping a day early gives 365 days and 7,300
// marks. What is timed is the cost of finding out that nothing is left to fetch.
void bench_cached_cycle(DatabaseManager& db) {
  MarkerTable::create_standard(db, "bench_downloads");
  MarkerTable markers(db, "bench_downloads");
  std::vector<api::StoreRecord> stores;
  for (int s = 0; s < 20; ++s) stores.push_back(Json{{"id", "S" + std::to_string(s)}, {"storeName", "店" + std::to_string(s)}});
  // One transaction around all 7,300 marks; a commit for each would make the preparation far
  // slower.
  db.transaction([&] {
    for (auto day = *parse_iso_date("2024-01-01"); day <= *parse_iso_date("2024-12-30"); day = next_day(day)) {
      for (const auto& store : stores) markers.mark(store["id"], store["storeName"], format_iso_date(day));
    }
  });
  int fetches = 0;
  DayDownload download{MarkerOperations::of(markers),
                       [&](const DayRange&) {
                         // Counts the calls and answers with no records. The counter is not reset
                         // between runs, so the printed figure is a running total, and 0 means the
                         // marks covered the whole range.
                         ++fetches;
                         return std::vector<Json>{};
                       },
                       [](const std::string&, const std::string&, const std::string&, const std::vector<Json>&) {}, {}};
  CachedSession session;
  DailyDownloadCycle cycle(session, std::move(download));
  // A fixed today, months after the range, keeps the result independent of the machine's date.
  cycle.set_today([] { return *parse_iso_date("2025-06-01"); });
  int reports = 0;
  for (int run = 0; run < 3; ++run) {
    const auto start = Clock::now();
    // Processor time is taken beside wall time, so waiting on the disk or on other processes shows
    // up as a gap between the two.
    const std::clock_t cpu_start = std::clock();
    cycle.ensure_daily_data("2024-01-01", "2024-12-30", [&](const std::string&) { ++reports; }, stores);
    std::printf("cached cycle, 365 days x 20 stores: %.1f ms wall, %.1f ms CPU (%d fetches)\n", millis_since(start),
                1000.0 * static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC, fetches);
  }
}

// Times 2,000 upserts of one store's day inside a single transaction, three times over. The table
// is created without IF NOT EXISTS, so the database must not hold it yet.
void bench_store_day(DatabaseManager& db) {
  db.execute_script(
      "CREATE TABLE bench_daily (id INTEGER PRIMARY KEY AUTOINCREMENT, store_id TEXT, store_name TEXT, "
      "download_date TEXT, item_code TEXT, item_name TEXT, category TEXT, sales_qty REAL, sales_amt REAL, "
      "cost_amt REAL, profit REAL, UNIQUE (store_id, download_date, item_code));"
      "CREATE INDEX idx_bench_daily_date ON bench_daily (store_id, download_date)");
  const std::string upsert =
      "INSERT INTO bench_daily (store_id, store_name, download_date, item_code, item_name, category, sales_qty, "
      "sales_amt, cost_amt, profit) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (store_id, download_date, "
      "item_code) DO UPDATE SET sales_qty = excluded.sales_qty, sales_amt = excluded.sales_amt";
  for (int run = 0; run < 3; ++run) {
    // Each run takes its own date, 2025-06-01 to 2025-06-03. The unique key includes the date, so
    // every row is a new insert and the ON CONFLICT branch is not what gets timed.
    const std::string date = "2025-06-0" + std::to_string(run + 1);
    const auto start = Clock::now();
    db.transaction([&] {
      for (int i = 0; i < 2000; ++i) {
        // The figures agree with each other: for i = 10 the quantity is 10 % 7 + 1 = 4, sales
        // 12.5, cost 8 and profit 4.5.
        db.execute(upsert, {"S1", "店一", date, "C" + std::to_string(i), "商品" + std::to_string(i), "饮料",
                            i % 7 + 1.0, i * 1.25, i * 0.8, i * 0.45});
      }
    });
    std::printf("store one day of 2000 records (one statement, one transaction): %.1f ms\n", millis_since(start));
  }
}

// Separates the costs of an exact sum: reading the rows, converting and adding, adding alone, and
// the same sum in doubles for comparison.
void bench_sum(DatabaseManager& db) {
  db.execute_script("CREATE TABLE bench_figures (amount REAL)");
  // A fixed seed gives the same million figures on every run, each from 0.00 to 99999.99 in whole
  // cents.
  std::mt19937 random(7);
  db.transaction([&] {
    for (int i = 0; i < 1000000; ++i) db.execute("INSERT INTO bench_figures VALUES (?)", {(random() % 10000000) / 100.0});
  });
  auto start = Clock::now();
  const auto rows = db.query("SELECT amount FROM bench_figures");
  std::printf("read 1,000,000 stored figures: %.1f ms\n", millis_since(start));
  start = Clock::now();
  Decimal exact;
  // Conversion happens inside this timing; the next one leaves it out, so the difference between
  // them is roughly what _to_decimal costs.
  for (const auto& row : rows) exact += _to_decimal(row.at(0));
  std::printf("sum as Decimal (via _to_decimal): %.1f ms -> %s\n", millis_since(start), _decimal_to_display(exact).c_str());
  std::vector<Decimal> decimals;
  decimals.reserve(rows.size());
  for (const auto& row : rows) decimals.push_back(_to_decimal(row.at(0)));
  // The clock starts after the vector is filled, so only the additions count.
  start = Clock::now();
  Decimal added;
  for (const auto& d : decimals) added += d;
  std::printf("sum of ready Decimals: %.1f ms\n", millis_since(start));
  start = Clock::now();
  double total = 0;
  for (const auto& row : rows) total += row.at(0).as_real();
  // Seventeen significant digits show the double as it is, including any rounding drift from the
  // exact sum above.
  std::printf("sum as double: %.1f ms -> %.17g\n", millis_since(start), total);
}

}  // namespace

int main(int argc, char** argv) {
  // Without an argument all three parts run; a name that matches none of them runs nothing.
  const std::string only = argc > 1 ? argv[1] : "";
  const auto path = std::filesystem::temp_directory_path() / "tabrix-store-bench.sqlite";
  std::filesystem::remove(path);
  // SQLite may keep these two files beside the database. They go with it, so that nothing from an
  // interrupted run meets the new file.
  std::filesystem::remove(path.string() + "-wal");
  std::filesystem::remove(path.string() + "-shm");
  {
    // The inner block destroys db before the files are removed below.
    DatabaseManager db(path);
    if (only.empty() || only == "cycle") bench_cached_cycle(db);
    if (only.empty() || only == "store") bench_store_day(db);
    if (only.empty() || only == "sum") bench_sum(db);
  }
  std::filesystem::remove(path);
  std::filesystem::remove(path.string() + "-wal");
  std::filesystem::remove(path.string() + "-shm");
}
