// The stock export of 200 stores x 5,000 items against the stand-in (in this process), as
// `tabrix-cli export stock --stores all --with-zero` runs it, against curl fetching the same
// pages in sequence over one connection (`curl -K`, bodies to /dev/null): wall time of each
// and peak memory (VmHWM, the high-water resident set) of each.
//   build/bin/stock_export_bench [--stores N] [--items N] [--runs N]
#include <httplib.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "reports/stock_export/stock_endpoint.h"
#include "standin/standin_server.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Run {
  double seconds = 0;
  double cpu_seconds = 0;  // user + system time of the program
  long max_rss_kib = 0;
  int status = -1;
};

// Runs a program to its end: wall time, its peak resident memory and exit status.
Run run(const std::vector<std::string>& args, const fs::path& stdin_file = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, stdin_file.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  Run result;
  const auto began = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    return result;
  }
  posix_spawn_file_actions_destroy(&actions);
  // The child's peak memory is the VmHWM of its own image, read while it runs: the maximum
  // resident set of wait4 would also count this process, whose memory a spawned child shares
  // until its exec.
  int status = 0;
  rusage usage{};
  const std::string status_file = "/proc/" + std::to_string(pid) + "/status";
  while (wait4(pid, &status, WNOHANG, &usage) == 0) {
    std::ifstream proc(status_file);
    for (std::string line; std::getline(proc, line);) {
      if (line.rfind("VmHWM:", 0) == 0) result.max_rss_kib = std::max(result.max_rss_kib, std::stol(line.substr(6)));
    }
    usleep(5000);
  }
  result.seconds = std::chrono::duration<double>(Clock::now() - began).count();
  result.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tabrix;
  int stores = 200, items = 5000, runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--stores") stores = std::stoi(argv[i + 1]);
    else if (arg == "--items") items = std::stoi(argv[i + 1]);
    else if (arg == "--runs") runs = std::stoi(argv[i + 1]);
  }
  const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
  const fs::path work = fs::absolute("build/bench-data/stock_export");
  fs::remove_all(work);
  fs::create_directories(work / "Tabrix");

  // Every store lists every stock item with --with-zero: the everyday range plus a long tail
  // sized to make `items` in all.
  standin::StandinOptions options;
  options.shape.stores = stores;
  options.shape.long_tail_items =
      items - static_cast<int>(standin::Merchant(options.seed).core_items().size());
  standin::StandinServer server(options);
  if (server.start() < 0) return 1;
  std::ofstream(work / "Tabrix" / "service.config.json")
      << Json{{"loginUrl", server.login_url()}, {"clientCredential", standin::kDefaultClientCredential}}.dump();
  std::ofstream(work / "password") << standin::kHeadPassword << "\n";
  const std::string cli = (bin / "tabrix-cli").string();
  const std::string data_dir = (work / "Tabrix").string();
  if (run({cli, "--data-dir", data_dir, "login", "--user", standin::kHeadUser}, work / "password").status != 0) {
    std::fprintf(stderr, "tabrix-cli login failed\n");
    return 1;
  }

  // The same pages for curl: every store, every page of 1000, the same query.
  const int pages = (items + 999) / 1000;
  {
    std::ofstream config(work / "curl.config");
    config << "silent\nfail\nheader = \"Authorization: bearer " << server.token_for(standin::kHeadUser) << "\"\n";
    for (const auto& store : server.merchant().stores()) {
      for (int page = 1; page <= pages; ++page) {
        std::string query;
        for (const auto& [name, value] : reports::stock_export::stock_page_params(store.id, page, 1000, false))
          query += (query.empty() ? "?" : "&") + httplib::detail::encode_query_param(name) + "=" +
                   httplib::detail::encode_query_param(value);
        config << "url = \"" << server.base_url() << reports::stock_export::kStockPath << query << "\"\n"
               << "output = \"/dev/null\"\n";
      }
    }
  }
  const std::vector<std::string> curl = {"/usr/bin/curl", "-K", (work / "curl.config").string()};
  const std::vector<std::string> export_stock = {cli,     "--data-dir",  data_dir,    "export", "stock", "--stores",
                                                 "all",   "--with-zero", "--csv",     (work / "stock.csv").string()};

  std::printf("stock export: %d stores x %d items, %d pages of 1000 per store\n", stores, items, pages);
  const Run warm = run(curl);  // the stand-in generates each store's month once
  std::printf("  warm-up curl pass: %.2f s (status %d)\n", warm.seconds, warm.status);

  // Each run times curl and the export back to back; the machine's speed drifts between runs,
  // so the median of each run's own ratio is the steadier figure.
  std::vector<double> curl_times, export_times, export_memory, ratios;
  for (int r = 0; r < runs; ++r) {
    server.clear_requests();
    const Run fetched = run(curl);
    const std::size_t curl_requests = server.requests_to(reports::stock_export::kStockPath).size();
    server.clear_requests();
    // Each run writes a new file, as an export does: replacing the last run's 184 MiB would
    // add the freeing of its blocks to the timed run (about 0.05 s here), which curl, writing
    // to /dev/null, never pays.
    fs::remove(work / "stock.csv");
    const Run exported = run(export_stock);
    const std::size_t export_requests = server.requests_to(reports::stock_export::kStockPath).size();
    std::printf(
        "  run %d: curl %.2f s (cpu %.2f s, %zu requests, %ld MiB) | tabrix-cli %.2f s (cpu %.2f s, %zu requests, "
        "%ld MiB, exit %d) | ratio %.2f\n",
        r + 1, fetched.seconds, fetched.cpu_seconds, curl_requests, fetched.max_rss_kib / 1024, exported.seconds,
        exported.cpu_seconds, export_requests, exported.max_rss_kib / 1024, exported.status,
        exported.seconds / fetched.seconds);
    curl_times.push_back(fetched.seconds);
    ratios.push_back(exported.seconds / fetched.seconds);
    export_times.push_back(exported.seconds);
    export_memory.push_back(static_cast<double>(exported.max_rss_kib) / 1024);
  }
  std::error_code ignored;
  const auto bytes = fs::file_size(work / "stock.csv", ignored);
  std::printf(
      "median: curl %.2f s, export %.2f s, ratio %.2f, median of the runs' ratios %.2f (target <= 1.30); export peak "
      "%.0f MiB; file %.0f MiB\n",
      median(curl_times), median(export_times), median(export_times) / median(curl_times), median(ratios),
      median(export_memory), static_cast<double>(bytes) / (1 << 20));
  server.stop();
  return 0;
}
