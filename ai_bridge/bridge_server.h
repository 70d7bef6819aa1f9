#pragma once
// The AI bridge process: settings, report tools, MCP server and front layer on the
// shared loopback HTTP server, with its PID and log files.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "ai_bridge/bridge_config.h"

namespace tabrix::bridge {

class BridgeServer {
 public:
  // Opens the database and builds every layer; throws when the database cannot be opened.
  // Request lines go to `log_file` (none when empty).
  BridgeServer(BridgeConfig config, std::filesystem::path log_file);
  ~BridgeServer();
  BridgeServer(const BridgeServer&) = delete;
  BridgeServer& operator=(const BridgeServer&) = delete;

  // Serves in the background on `port` (the configured one when not given; 0 = a free port).
  // Returns the bound port, or -1 when it could not bind.
  int start(std::optional<int> port = std::nullopt);
  // Serves on the calling thread until stop(); false when it could not bind.
  // `on_bound` runs once the port is bound, before the first request is read.
  bool serve_blocking(const std::function<void()>& on_bound = {});
  void stop();
  int port() const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// True when any argument is exactly "--mcp-bridge".
bool wants_bridge(int argc, char** argv);

// The whole `--mcp-bridge` run: settings from the data folder, PID file, log file,
// start-up line, then serving until SIGINT/SIGTERM or a server failure.
// Returns the process exit code; failures are explained on standard error.
int run_server();

}  // namespace tabrix::bridge
