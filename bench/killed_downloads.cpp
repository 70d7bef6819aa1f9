// Killed downloads: starts `tabrix-cli download <report> …` against a stand-in on 127.0.0.1,
// kills it with SIGKILL at seeded random moments, and after every kill checks the database
// file: `PRAGMA integrity_check` is "ok", every marked store-day holds exactly the rows a clean
// download of the same days stores, and no store-day holds part of its rows. A run that
// ends by itself must have completed its range; at the end every report runs once more to
// completion and the whole file must equal the clean download.
//
// The reports rotate through every job of `download all` and `download all` itself.
//
//   benchmark (200 kills, about three minutes on two cores):
//     build/bin/killed_downloads --kills 200 --seed 1 --days 4 --stores 3
//   CI (tests/cli runs a handful):  killed_downloads --kills 6 --seed N --days 2 --stores 2
//   another service: --login-url URL --user NAME --password TEXT (store ids from its store list)
//
// Prints "killed downloads: survived K of K kills (seed S)" and exits 0 when every kill was
// survived, 1 with the failed checks otherwise.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/json.h"
#include "standin/merchant.h"
#include "standin/standin_server.h"
#include "store/database_manager.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;
using tabrix::Json;
using tabrix::store::DatabaseManager;

struct Options {
  int kills = 200;
  unsigned seed = 1;
  int days = 4;
  int stores = 3;
  std::string first_day = "2024-05-06";
  fs::path cli;
  std::string login_url, user = tabrix::standin::kHeadUser, password = tabrix::standin::kHeadPassword;
};

// A report's tabrix-cli name, its marker table and the tables its store-days fill.
struct Report {
  std::string name;
  std::string marker_table;
  std::vector<std::string> day_tables;
};

const std::vector<Report>& reports() {
  static const std::vector<Report> list = {
      {"category", "sales_daily_downloads", {"sales_category_daily"}},
      {"item-sales", "item_sales_daily_downloads", {"item_sales_daily"}},
      {"order-lines", "sales_order_detail_downloads", {"sales_order_detail"}},
      {"orders", "sales_list_downloads", {"sales_list"}},
      {"item-profit", "profit_daily_downloads", {"profit_daily"}},
      {"payments", "payment_flow_downloads", {"payment_flow", "payment_statistics_daily"}},
      {"store-profit", "store_profit_downloads", {"store_profit"}},
      {"vendor-purchase", "vendor_purchase_downloads", {"vendor_purchase_daily"}},
      {"item-flow", "item_flow_downloads", {"item_flow_daily"}},
  };
  return list;
}

std::string add_days(const std::string& date, int days) {
  std::tm tm{};
  std::sscanf(date.c_str(), "%d-%d-%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday);
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  tm.tm_mday += days;
  tm.tm_hour = 12;
  std::mktime(&tm);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
  return text;
}

// Starts tabrix-cli with the arguments; its output goes to `log`, its input from `input`.
pid_t spawn_cli(const Options& options, const fs::path& data_dir, std::vector<std::string> args,
                const fs::path& input, const fs::path& log) {
  args.insert(args.begin(), {options.cli.string(), "--data-dir", data_dir.string()});
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (failed) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    std::exit(2);
  }
  return pid;
}

int wait_exit_code(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

// Rows per store-day (and order type) of one table: "store|day|type" -> count.
using DayCounts = std::map<std::string, long long>;

DayCounts day_counts(DatabaseManager& db, const std::string& table) {
  DayCounts counts;
  if (!db.table_exists(table)) return counts;
  const auto columns = db.table_columns(table);
  const bool typed = std::find(columns.begin(), columns.end(), "order_type") != columns.end();
  const std::string type = typed ? "order_type" : "''";
  for (const auto& row : db.query("SELECT store_id, download_date, " + type + " AS type, COUNT(*) AS n FROM " + table +
                                  " GROUP BY store_id, download_date, type")) {
    counts[row["store_id"].as_text() + "|" + row["download_date"].as_text() + "|" + row["type"].as_text()] =
        row["n"].as_integer();
  }
  return counts;
}

class Checker {
 public:
  explicit Checker(const fs::path& clean_file) {
    DatabaseManager clean(clean_file);
    for (const auto& report : reports()) {
      for (const auto& table : report.day_tables) clean_[table] = day_counts(clean, table);
      clean_markers_[report.marker_table] = day_counts(clean, report.marker_table);
    }
  }

  // The problems of a database left by a killed (or finished) run; `complete`: every
  // store-day of `done` reports must be there.
  std::vector<std::string> problems(const fs::path& file, const std::vector<const Report*>& done) {
    std::vector<std::string> found;
    if (!fs::exists(file)) return found;  // killed before it made the file
    DatabaseManager db(file);
    const std::string integrity = db.query_value("PRAGMA integrity_check").as_text();
    if (integrity != "ok") found.push_back("integrity_check: " + integrity);
    for (const auto& report : reports()) {
      const DayCounts markers = day_counts(db, report.marker_table);
      for (const auto& [key, unused] : markers) {
        if (!clean_markers_[report.marker_table].count(key))
          found.push_back(report.marker_table + " marks " + key + ", which a clean download leaves unmarked");
      }
      for (const auto& table : report.day_tables) {
        const DayCounts rows = day_counts(db, table);
        const DayCounts& clean = clean_[table];
        // A store-day that has rows has all of them, marked or not.
        for (const auto& [key, count] : rows) {
          const auto expected = clean.find(key);
          const long long want = expected == clean.end() ? 0 : expected->second;
          if (count != want)
            found.push_back(table + " " + key + ": " + std::to_string(count) + " rows, a clean download has " +
                            std::to_string(want));
        }
        // A marked store-day has its rows.
        for (const auto& [key, unused] : markers) {
          const auto expected = clean.find(key);
          if (expected != clean.end() && !rows.count(key))
            found.push_back(report.marker_table + " marks " + key + " but " + table + " has none of its " +
                            std::to_string(expected->second) + " rows");
        }
      }
      const bool must_be_complete = std::find(done.begin(), done.end(), &report) != done.end();
      if (must_be_complete && markers != marker_keys(report)) {
        found.push_back(report.name + " finished without marking every store-day of the range (" +
                        std::to_string(markers.size()) + " of " + std::to_string(clean_markers_[report.marker_table].size()) +
                        ")");
      }
    }
    return found;
  }

 private:
  DayCounts marker_keys(const Report& report) {
    DayCounts keys;
    for (const auto& [key, unused] : clean_markers_[report.marker_table]) keys[key] = 1;
    return keys;
  }

  std::map<std::string, DayCounts> clean_;
  std::map<std::string, DayCounts> clean_markers_;
};

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    if (arg == "--kills") options.kills = std::stoi(value);
    else if (arg == "--seed") options.seed = static_cast<unsigned>(std::stoul(value));
    else if (arg == "--days") options.days = std::stoi(value);
    else if (arg == "--stores") options.stores = std::stoi(value);
    else if (arg == "--from") options.first_day = value;
    else if (arg == "--cli") options.cli = value;
    else if (arg == "--login-url") options.login_url = value;
    else if (arg == "--user") options.user = value;
    else if (arg == "--password") options.password = value;
    else return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  options.cli = fs::path(argv[0]).parent_path() / "tabrix-cli";
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: killed_downloads [--kills N] [--seed S] [--days D] [--stores N] [--from YYYY-MM-DD] "
                 "[--cli PATH] [--login-url URL --user NAME --password TEXT]\n");
    return 2;
  }
  std::string pattern = (fs::temp_directory_path() / "tabrix-kills-XXXXXX").string();
  const fs::path root = ::mkdtemp(pattern.data());
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);  // the saved password's key stays here

  std::optional<tabrix::standin::StandinServer> standin;
  if (options.login_url.empty()) {
    standin.emplace();
    if (standin->start() <= 0) {
      std::fprintf(stderr, "the stand-in cannot listen on 127.0.0.1\n");
      return 2;
    }
    options.login_url = standin->login_url();
  }
  const fs::path password = root / "password.txt", log = root / "cli.log";
  std::ofstream(password) << options.password << "\n";

  auto prepare = [&](const fs::path& data_dir) {
    fs::create_directories(data_dir);
    std::ofstream(data_dir / "service.config.json")
        << Json{{"loginUrl", options.login_url}, {"clientCredential", tabrix::standin::kDefaultClientCredential}}.dump();
    if (wait_exit_code(spawn_cli(options, data_dir, {"login", "--user", options.user}, password, log)) != 0) {
      std::fprintf(stderr, "login failed, see %s\n", log.c_str());
      std::exit(2);
    }
  };
  const fs::path clean_dir = root / "clean", killed_dir = root / "killed";
  prepare(clean_dir);
  prepare(killed_dir);

  // The stores: the first N of the head store's list (tabrix-cli stores prints id, name, code).
  std::string store_ids;
  {
    const fs::path list = root / "stores.txt";
    wait_exit_code(spawn_cli(options, clean_dir, {"stores"}, "/dev/null", list));
    std::ifstream in(list);
    std::string line;
    for (int n = 0; n < options.stores && std::getline(in, line);) {
      const std::string id = line.substr(0, line.find('\t'));
      if (id.empty() || line.find('\t') == std::string::npos) continue;
      store_ids += (store_ids.empty() ? "" : ",") + id;
      ++n;
    }
  }
  const std::string last_day = add_days(options.first_day, options.days - 1);
  auto download_args = [&](const std::string& report) {
    std::vector<std::string> args = {"download", report, "--from", options.first_day, "--to", last_day};
    if (!store_ids.empty()) args.insert(args.end(), {"--stores", store_ids});
    return args;
  };

  // The clean download, report by report, timed: kills fall within a report's own duration.
  std::map<std::string, double> seconds;
  for (const auto& report : reports()) {
    const auto start = std::chrono::steady_clock::now();
    if (wait_exit_code(spawn_cli(options, clean_dir, download_args(report.name), "/dev/null", log)) != 0) {
      std::fprintf(stderr, "the clean download of %s failed, see %s\n", report.name.c_str(), log.c_str());
      return 2;
    }
    seconds[report.name] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    seconds["all"] += seconds[report.name];
  }
  Checker checker(clean_dir / "sales_data.sqlite");

  std::mt19937 random(options.seed);
  std::vector<std::string> rotation;
  for (const auto& report : reports()) rotation.push_back(report.name);
  rotation.push_back("all");
  const fs::path file = killed_dir / "sales_data.sqlite";
  int kills = 0, survived = 0, finished_runs = 0;
  std::vector<std::string> failures;
  for (int round = 0; kills < options.kills && round < options.kills * 4; ++round) {
    const std::string report = rotation[round % rotation.size()];
    const double window = seconds[report];
    const auto delay = std::chrono::microseconds(
        static_cast<long long>(std::uniform_real_distribution<double>(0.0, window)(random) * 1e6));
    const pid_t pid = spawn_cli(options, killed_dir, download_args(report), "/dev/null", log);
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    const int code = wait_exit_code(pid);
    std::vector<const Report*> done;
    if (code != 128 + SIGKILL) {
      // It finished first: it must have completed the range.
      ++finished_runs;
      if (code != 0) failures.push_back("round " + std::to_string(round) + ": " + report + " exited " + std::to_string(code));
      for (const auto& r : reports())
        if (report == "all" || report == r.name) done.push_back(&r);
    } else {
      ++kills;
    }
    const auto problems = checker.problems(file, done);
    if (code == 128 + SIGKILL && problems.empty()) ++survived;
    for (const auto& problem : problems)
      failures.push_back("round " + std::to_string(round) + " (" + report + ", killed after " +
                         std::to_string(delay.count() / 1000) + " ms): " + problem);
    // A finished `download all` leaves nothing to do: start over with an empty file.
    if (report == "all" && code == 0) {
      for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(file.string() + suffix);
    }
  }

  // A following run completes the range: every report once more, then the file equals the clean one.
  if (wait_exit_code(spawn_cli(options, killed_dir, download_args("all"), "/dev/null", log)) != 0)
    failures.push_back("the final download all failed, see " + log.string());
  std::vector<const Report*> all;
  for (const auto& r : reports()) all.push_back(&r);
  for (const auto& problem : checker.problems(file, all)) failures.push_back("after the final run: " + problem);

  for (const auto& failure : failures) std::printf("FAIL %s\n", failure.c_str());
  std::printf("killed downloads: survived %d of %d kills (seed %u, %d runs finished before their kill, %d days x %d stores)\n",
              survived, kills, options.seed, finished_runs, options.days, options.stores);
  const bool ok = failures.empty() && kills == options.kills;
  if (ok) {
    fs::remove_all(root);
  } else {
    std::printf("files kept in %s\n", root.c_str());
  }
  return ok ? 0 : 1;
}
