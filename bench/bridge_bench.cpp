// Load on the AI bridge, measured with wrk on loopback:
//   1. p50 latency of tools/call (a month, one store) beside GET /health on the same server;
//   2. 50 concurrent clients for 30 s calling the tool: every answer must be a good one.
// Usage: bridge_bench [tool] [seconds per side] [seconds of the 50-client run]
// Needs `wrk` (scripts/setup.sh installs it). Results go to standard error; the server's
// own request lines go to a scratch log file, as they would to bridge.last.log.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>

#include "ai_bridge/bridge_server.h"
#include "reports/catalog/report_catalog.h"
#include "store/marker_table.h"

namespace fs = std::filesystem;

namespace {

std::string run_command(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  std::array<char, 4096> buffer;
  while (fgets(buffer.data(), buffer.size(), pipe)) output += buffer.data();
  pclose(pipe);
  return output;
}

std::string match(const std::string& text, const std::string& pattern) {
  std::smatch found;
  return std::regex_search(text, found, std::regex(pattern)) ? found[1].str() : "?";
}

// wrk prints latencies as 812.00us, 1.20ms or 2.01s.
double to_micros(const std::string& text) {
  double value = std::atof(text.c_str());
  if (text.find("us") != std::string::npos) return value;
  if (text.find("ms") != std::string::npos) return value * 1000;
  return value * 1'000'000;
}

void prepare_database(const fs::path& file) {
  auto database = tabrix::reports::open_report_database(file);
  tabrix::store::MarkerTable::create_standard(*database, "sales_daily_downloads");
  tabrix::store::MarkerTable markers(*database, "sales_daily_downloads");
  for (int day = 1; day <= 31; ++day) {
    char date[16];
    std::snprintf(date, sizeof date, "2024-05-%02d", day);
    markers.mark("s1", "一店", date);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string tool = argc > 1 ? argv[1] : "query_category_sales";
  int side_seconds = argc > 2 ? std::atoi(argv[2]) : 10;
  int load_seconds = argc > 3 ? std::atoi(argv[3]) : 30;
  if (run_command("command -v wrk").empty()) {
    std::cerr << "wrk is missing: apt-get install wrk (scripts/setup.sh)\n";
    return 2;
  }

  fs::path dir = fs::temp_directory_path() / ("tabrix-bridge-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  prepare_database(dir / "sales_data.sqlite");
  tabrix::bridge::BridgeConfig config;
  config.sqlite_path = dir / "sales_data.sqlite";
  tabrix::bridge::BridgeServer server(config, dir / "bridge.last.log");
  // The server's per-request lines go where a launched bridge sends them: a file.
  int log_fd = ::open((dir / "bridge.out.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  ::dup2(log_fd, STDOUT_FILENO);
  int port = server.start(0);
  if (port <= 0) {
    std::cerr << "could not start the bridge\n";
    return 1;
  }
  std::string base = "http://127.0.0.1:" + std::to_string(port);

  std::string body = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + tool +
                     R"(","arguments":{"start":"2024-05-01","end":"2024-05-31","store_ids":"s1"}}})";
  fs::path script = dir / "tool.lua";
  std::ofstream(script) << "wrk.method = 'POST'\n"
                        << "wrk.body = [[" << body << "]]\n"
                        << "wrk.headers['Content-Type'] = 'application/json'\n"
                        << "wrk.headers['Accept'] = 'application/json, text/event-stream'\n"
                        << "wrk.headers['Authorization'] = 'Bearer 5170'\n"
                        << "local threads = {}\n"
                        << "function setup(thread) table.insert(threads, thread) end\n"
                        << "bad = 0\n"
                        << "function response(status, headers, body)\n"
                        << "  if status ~= 200 or not string.find(body, '\"isError\":false', 1, true) then bad = bad + 1 end\n"
                        << "end\n"
                        << "function done(summary, latency, requests)\n"
                        << "  local total = 0\n"
                        << "  for _, t in ipairs(threads) do total = total + t:get('bad') end\n"
                        << "  io.write(string.format('bad answers: %d\\n', total))\n"
                        << "end\n";

  std::string seconds = std::to_string(side_seconds) + "s";
  std::string health = run_command("wrk -t2 -c4 -d" + seconds + " --latency " + base + "/health 2>&1");
  std::string call = run_command("wrk -t2 -c4 -d" + seconds + " --latency -s " + script.string() + " " + base + "/mcp 2>&1");
  std::string p50_health = match(health, R"(50%\s+(\S+))");
  std::string p50_call = match(call, R"(50%\s+(\S+))");
  std::cerr << "4 clients, " << seconds << " each, loopback\n"
            << "  GET /health            p50 " << p50_health << "  p99 " << match(health, R"(99%\s+(\S+))")
            << "  " << match(health, R"(Requests/sec:\s+(\S+))") << " req/s\n"
            << "  tools/call " << tool << "  p50 " << p50_call << "  p99 " << match(call, R"(99%\s+(\S+))") << "  "
            << match(call, R"(Requests/sec:\s+(\S+))") << " req/s  " << match(call, R"((bad answers: \d+))") << "\n"
            << "  p50 ratio tools/call : /health = " << to_micros(p50_call) / to_micros(p50_health) << "\n";

  std::string load = run_command("wrk -t2 -c50 -d" + std::to_string(load_seconds) + "s --latency -s " + script.string() +
                                 " " + base + "/mcp 2>&1");
  std::string socket_errors = match(load, R"((Socket errors:[^\n]*))");
  std::string non_2xx = match(load, R"((Non-2xx or 3xx responses: \d+))");
  std::cerr << "50 clients, " << load_seconds << " s: " << match(load, R"((\d+) requests in)") << " requests, "
            << match(load, R"(Requests/sec:\s+(\S+))") << " req/s, p50 " << match(load, R"(50%\s+(\S+))") << ", p99 "
            << match(load, R"(99%\s+(\S+))") << "\n  "
            << (socket_errors == "?" ? "no socket errors" : socket_errors) << "; "
            << (non_2xx == "?" ? "no non-2xx answers" : non_2xx) << "; " << match(load, R"((bad answers: \d+))")
            << "\n";
  server.stop();
  fs::remove_all(dir);
  return 0;
}
