#pragma once
// What the report benchmarks share: timing, the sqlite3 shell floor, and the generated
// stores and days their data is written for.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/log.h"
#include "store/database_manager.h"
#include "store/local_time.h"

namespace tabrix::bench {

using Clock = std::chrono::steady_clock;

inline double millis_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The fastest of `runs` runs of work, in milliseconds.
inline double best_of(int runs, const std::function<void()>& work) {
  double best = 1e18;
  for (int run = 0; run < runs; ++run) {
    const auto start = Clock::now();
    work();
    best = std::min(best, millis_since(start));
  }
  return best;
}

// One run of the query file in the sqlite3 shell on the database file, output dropped.
inline double shell_millis(const std::filesystem::path& file, const std::filesystem::path& query) {
  const std::string command = "sqlite3 '" + file.string() + "' < '" + query.string() + "' > /dev/null";
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "sqlite3 failed: %s\n", command.c_str());
  return millis_since(start);
}

// The best times of a report and of the sqlite3 shell running the same statements.
struct VersusShell {
  double report = 1e18, shell = 1e18;
  double ratio() const { return report / shell; }
};

// Writes `sql` to the query file `query_name` next to the database file, runs it once in the
// shell to warm the page cache, then `runs` times the shell and the report in turn: the best
// of each.
inline VersusShell versus_shell(const std::filesystem::path& file, const std::string& query_name,
                                const std::string& sql, const std::function<void()>& report, int runs = 3) {
  const std::filesystem::path query = file.parent_path() / query_name;
  std::ofstream(query) << sql;
  shell_millis(file, query);
  VersusShell best;
  for (int run = 0; run < runs; ++run) {
    best.shell = std::min(best.shell, shell_millis(file, query));
    best.report = std::min(best.report, best_of(1, report));
  }
  return best;
}

// The database file of a run: argv[1], else build/bench-data/{default_name}, its folder made;
// whether it is new (to be generated). While it lives the log goes nowhere: its [SQL查询]
// lines would dominate the output.
class BenchFile {
 public:
  BenchFile(int argc, char** argv, const std::string& default_name)
      : path_(argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path("build/bench-data") / default_name),
        quiet_(std::fopen("/dev/null", "w")) {
    // The one argument is the data file; an option such as --help gets the usage, not a file of that name.
    if (argc > 1 && argv[1][0] == '-') {
      std::fprintf(stderr, "usage: %s [DATA_FILE]   (default build/bench-data/%s)\n", argv[0], default_name.c_str());
      std::exit(2);
    }
    if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path());
    set_log_output(quiet_);
    fresh_ = !std::filesystem::exists(path_);
  }
  ~BenchFile() {
    set_log_output(nullptr);
    if (quiet_) std::fclose(quiet_);
  }
  BenchFile(const BenchFile&) = delete;
  BenchFile& operator=(const BenchFile&) = delete;
  const std::filesystem::path& path() const { return path_; }
  bool fresh() const { return fresh_; }

 private:
  std::filesystem::path path_;
  std::FILE* quiet_;
  bool fresh_ = false;
};

// Generated store number s: id "S{100 + s}", name "门店{s}".
inline std::string store_id(int s) { return "S" + std::to_string(100 + s); }
inline std::string store_name(int s) { return "门店" + std::to_string(s); }

// The ids of the first `count` generated stores, and the same as an SQL list ('S100', 'S101', …).
struct GeneratedStores {
  std::vector<std::string> ids;
  std::string sql_list;
};
inline GeneratedStores generated_stores(int count) {
  GeneratedStores stores;
  for (int s = 0; s < count; ++s) {
    stores.ids.push_back(store_id(s));
    stores.sql_list += (s ? ", '" : "'") + store_id(s) + "'";
  }
  return stores;
}

// Calls write(s, date) for every generated store, and for each store every day from first to
// last (YYYY-MM-DD), stores outermost: the order the generators draw their random figures in.
inline void for_each_store_day(int stores, store::CalendarDate first, store::CalendarDate last,
                               const std::function<void(int store, const std::string& date)>& write) {
  for (int s = 0; s < stores; ++s) {
    for (auto day = first; day <= last; day = store::next_day(day)) write(s, store::format_iso_date(day));
  }
}

// One transaction writing, for every generated store and day, `per_day` records made by
// make_record(i, random) from one generator seeded 7, through store_day(id, name, date, records).
template <typename MakeRecord, typename StoreDay>
void generate_daily_records(store::DatabaseManager& database, int stores, store::CalendarDate first,
                            store::CalendarDate last, int per_day, MakeRecord make_record, StoreDay store_day) {
  std::mt19937 random(7);
  database.transaction([&] {
    for_each_store_day(stores, first, last, [&](int s, const std::string& date) {
      std::vector<Json> records;
      records.reserve(static_cast<std::size_t>(per_day));
      for (int i = 0; i < per_day; ++i) records.push_back(make_record(i, random));
      store_day(store_id(s), store_name(s), date, records);
    });
  });
}

inline constexpr store::CalendarDate calendar_date(int year, unsigned month, unsigned day) {
  return store::CalendarDate{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
}

}  // namespace tabrix::bench
