#pragma once
// The layer in front of the MCP application: logs every request, answers CORS
// pre-flights, refuses GET on /mcp, keeps out foreign Host names (DNS rebinding),
// keeps out web pages of foreign origins, checks the access code and normalises the
// headers of MCP posts.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ai_bridge/http_types.h"

namespace tabrix::bridge {

struct FrontSettings {
  std::string auth_code;
  bool require_auth_header = true;
  std::filesystem::path log_file;  // request lines are appended here; empty = no log
  std::string host;                // the configured host, accepted in the Host header
  int port = 0;                    // the bound port, required in the Host header when one is given
  std::vector<std::string> allowed_origins;  // served besides requests without Origin and loopback pages
};

class BridgeFront {
 public:
  using Inner = std::function<HttpAnswer(const HttpRequest&)>;
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  BridgeFront(FrontSettings settings, Inner inner, Clock clock = std::chrono::system_clock::now);
  ~BridgeFront();
  BridgeFront(const BridgeFront&) = delete;
  BridgeFront& operator=(const BridgeFront&) = delete;

  HttpAnswer handle(HttpRequest request) const;

  // The exact four CORS headers every answer carries.
  static const HeaderList& cors_headers();

  // The port that Host headers must name; known only once a free port (0) was bound.
  void set_port(int port) { port_ = port; }

  bool host_allowed(const HttpRequest& request) const;
  // No Origin header (a desktop client), a loopback page on any port, or a listed origin.
  bool origin_allowed(const HttpRequest& request) const;
  bool access_code_accepted(const std::string& presented) const;

 private:
  void append_log_line(const HttpRequest& request) const;

  FrontSettings settings_;
  Inner inner_;
  Clock clock_;
  std::vector<std::string> allowed_hosts_;
  std::vector<std::string> allowed_origins_;  // normalised
  std::atomic<int> port_;
  int log_fd_ = -1;
};

// Compares without an early exit, so the time taken does not reveal how much of a code matched.
bool constant_time_equals(std::string_view a, std::string_view b);

}  // namespace tabrix::bridge
