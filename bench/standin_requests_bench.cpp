// Requests per second of the stand-in cloud service on loopback: keep-alive clients
// asking for one store-day's category summary (or the store list) in a loop, bounded in
// count and in time.
//   standin_requests_bench [--requests N] [--seconds S] [--clients C] [--endpoint category|stores]
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "standin/calendar.h"
#include "standin/standin_server.h"
#include "standin/tokens.h"

int main(int argc, char** argv) {
  using namespace tabrix::standin;
  long requests = 20000;
  double seconds = 10;
  int clients = 1;
  std::string endpoint = "category";
  // Options are read in pairs: a last option without a value is ignored, and an unknown name is
  // skipped together with its value.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--requests") requests = std::stol(argv[i + 1]);
    else if (arg == "--seconds") seconds = std::stod(argv[i + 1]);
    else if (arg == "--clients") clients = std::stoi(argv[i + 1]);
    else if (arg == "--endpoint") endpoint = argv[i + 1];
  }

  StandinServer server;
  if (server.start() < 0) return 1;
  const std::string token = server.token_for(kHeadUser);
  const Store& store = server.merchant().stores()[1];
  const auto start_ms = *local_day_start_ms("2024-05-03");
  // Any endpoint other than "stores" means the category summary. The end is the day's last
  // millisecond: 24 x 3,600,000 - 1 = 86,399,999 after its start.
  const std::string target =
      endpoint == "stores"
          ? std::string(kStoreListPath) + "?page=1&limit=100"
          : std::string(kCategoryPath) + "?page=1&limit=2000&storeId=" + store.id + "&startDate=" +
                std::to_string(start_ms) + "&endDate=" + std::to_string(start_ms + 86399999);
  const httplib::Headers headers = {{"Authorization", "bearer " + token}};

  // claimed hands out the requests and can pass the limit: with 100 requests and 4 clients it may
  // end at 104. The rate is therefore worked out from completed, which counts only requests made,
  // failed ones included.
  std::atomic<long> claimed{0}, completed{0}, failed{0};
  const auto began = std::chrono::steady_clock::now();
  const auto deadline = began + std::chrono::duration<double>(seconds);
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&] {
      // Each thread has its own client and so its own connection.
      httplib::Client client("127.0.0.1", server.port());
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);
      // The deadline is checked only between requests, so one under way still finishes and the
      // elapsed time can exceed the limit.
      while (std::chrono::steady_clock::now() < deadline && claimed.fetch_add(1) < requests) {
        auto result = client.Get(target.c_str(), headers);
        if (!result || result->status != 200) failed.fetch_add(1);
        completed.fetch_add(1);
      }
    });
  }
  // The threads use main's locals by reference, so they must end before the counts are read and
  // the server stops.
  for (auto& t : threads) t.join();
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  const long sent = completed.load();
  std::printf("standin %s: %ld requests (%ld failed) in %.2f s over %d keep-alive client(s): %.0f requests/s\n",
              endpoint.c_str(), sent, failed.load(), elapsed, clients, static_cast<double>(sent) / elapsed);
  server.stop();
  return failed.load() == 0 ? 0 : 1;
}
