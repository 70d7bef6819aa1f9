// The `--mcp-bridge` process: no window, just the bridge until it is told to stop.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <thread>

#include "ai_bridge/bridge_server.h"
#include "common/log.h"

namespace tabrix::bridge {
namespace fs = std::filesystem;

namespace {

// When the launcher sends our output into the log file, switch that descriptor to append
// mode so our lines and the request lines never overwrite each other.
void append_when_regular_file(int fd) {
  struct stat info{};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_APPEND);
}

void empty_file(const fs::path& file) {
  std::ofstream truncate(file, std::ios::binary | std::ios::trunc);  // a failure is of no consequence
}

bool write_pid_file(const fs::path& file) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << ::getpid();
  return static_cast<bool>(out.flush());
}

}  // namespace

int run_server() {
  // SIGINT/SIGTERM end the server normally (PID file removed); block them before any
  // thread starts so only the waiter below receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGUSR2);  // sent by ourselves when the server ended on its own
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  fs::path data_dir = package_dir();
  fs::path folder = bridge_dir(data_dir);
  std::unique_ptr<BridgeServer> server;
  BridgeConfig config;
  try {
    config = load_config(std::nullopt, data_dir);
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    append_when_regular_file(STDOUT_FILENO);
    append_when_regular_file(STDERR_FILENO);
    empty_file(folder / "bridge.last.log");
    server = std::make_unique<BridgeServer>(config, folder / "bridge.last.log");
  } catch (const std::exception& error) {
    std::cerr << "[velmora-report-ai] 启动失败: " << error.what() << std::endl;
    return 1;
  }

  fs::path pid_file = folder / "bridge.pid";
  bool have_pid_file = write_pid_file(pid_file);
  std::thread signal_waiter([&] {
    int received = 0;
    sigwait(&stop_signals, &received);
    server->stop();
  });
  // Announced once bound: a launcher that sees this line can connect at once.
  bool served = server->serve_blocking([&] {
    log_line("[velmora-report-ai] MCP " + mcp_url(config) + " auth=Bearer *** sqlite=" +
             config.sqlite_path.string() + " pid=" + std::to_string(::getpid()));
  });
  if (!served) {
    std::cerr << "[velmora-report-ai] 无法监听 " << config.host << ":" << config.port << "（端口可能已被占用）"
              << std::endl;
  }
  // Wake the waiter when the server ended on its own.
  pthread_kill(signal_waiter.native_handle(), SIGUSR2);
  signal_waiter.join();
  server.reset();
  if (have_pid_file) {
    std::error_code ignored;
    fs::remove(pid_file, ignored);
  }
  return served ? 0 : 1;
}

}  // namespace tabrix::bridge
