// velmora-standin --port N [--seed S] [--client-credential X] [--big-days D1,D2] [--stores N] [--long-tail N] [--quiet]
// Serves the stand-in cloud service on 127.0.0.1 until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "standin/standin_server.h"

namespace {
// Returns 2 so that main can pass it on as the exit status; a failed start of the server gives 1
// instead.
int usage() {
  std::cerr << "usage: velmora-standin --port N [--seed S] [--client-credential X] [--big-days YYYY-MM-DD,...]"
               " [--stores N] [--long-tail N] [--quiet]\n";
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  using namespace tabrix::standin;
  StandinOptions options;
  options.log_requests = true;
  int port = -1;
  std::set<std::string> big_days;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      // An option that needs a value but stands last fails its test below and ends in usage(), so
      // argv is not read past its end.
      const bool has_value = i + 1 < argc;
      if (arg == "--port" && has_value) port = std::stoi(argv[++i]);
      else if (arg == "--seed" && has_value) options.seed = std::stoull(argv[++i]);
      else if (arg == "--client-credential" && has_value) options.client_credential = argv[++i];
      else if (arg == "--big-days" && has_value) {
        std::stringstream list(argv[++i]);
        for (std::string date; std::getline(list, date, ',');) big_days.insert(date);
      } else if (arg == "--stores" && has_value) options.shape.stores = std::stoi(argv[++i]);
      else if (arg == "--long-tail" && has_value) options.shape.long_tail_items = std::stoi(argv[++i]);
      else if (arg == "--quiet") options.log_requests = false;
      else return usage();
    }
  } catch (const std::exception&) {
    return usage();
  }
  // The port stays -1 without --port, so one test refuses both a missing option and a number out
  // of range.
  if (port < 0 || port > 65535) return usage();

  // Stop cleanly on SIGINT/SIGTERM: a waiting thread, not a signal handler, stops the server.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // The mask must be set before any thread starts, since new threads inherit it. A thread with
  // these signals unblocked could take the default action and end the process before sigwait sees
  // them.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  StandinServer server(options);
  server.ledger().set_big_days(big_days);
  std::thread stopper([&] {
    int received = 0;
    sigwait(&signals, &received);
    server.stop();
  });
  const bool served = server.serve(port, [](int bound) {
    std::printf("velmora-standin listening on http://127.0.0.1:%d\n", bound);
    std::fflush(stdout);
  });
  if (!served) {
    std::fprintf(stderr, "velmora-standin: cannot listen on 127.0.0.1:%d\n", port);
    // After a failed start no signal need ever come, and join() would hang. This one wakes the
    // stopper; being blocked there, it stays pending if sigwait has not been reached yet.
    pthread_kill(stopper.native_handle(), SIGTERM);
  }
  stopper.join();
  return served ? 0 : 1;
}
