// Load on the AI bridge, measured with wrk on loopback, over one whole month of one
// store's figures (every report a tool reads) downloaded from the in-process stand-in service:
//   1. for each report tool (every tool that takes a date range, or the one named): what one
//      call answers (bytes, the length of each list), then the p50 latency of tools/call beside
//      GET /health on the same server, and their ratio;
//   2. 50 concurrent clients calling that tool: every answer must be a good one.
// Usage: bridge_bench [tool|all] [seconds per side] [seconds of the 50-client run, 0 = none]
// Needs `wrk` (scripts/setup.sh installs it). Results go to standard error; the server's
// own request lines go to a scratch log file, as they would to bridge.last.log.
// wrk reports through a Lua `done` hook as plain numbers, so nothing depends on the
// layout of its human-readable summary.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <httplib.h>

#include "ai_bridge/bridge_server.h"
#include "api/api_client.h"
#include "common/json.h"
#include "reports/catalog/report_catalog.h"
#include "standin/merchant.h"
#include "standin/standin_server.h"

namespace fs = std::filesystem;
using tabrix::Json;

namespace {

constexpr const char* kStart = "2024-05-01";
constexpr const char* kEnd = "2024-05-31";

std::string run_command(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  std::array<char, 4096> buffer;
  while (fgets(buffer.data(), buffer.size(), pipe)) output += buffer.data();
  pclose(pipe);
  return output;
}

// One wrk run as the done hook printed it: "wrk-result key=value ...".
struct WrkResult {
  std::map<std::string, double> values;
  double operator[](const std::string& key) const {
    auto found = values.find(key);
    return found == values.end() ? 0 : found->second;
  }
};

std::optional<WrkResult> read_wrk_result(const std::string& output) {
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("wrk-result ", 0) != 0) continue;
    WrkResult result;
    std::istringstream fields(line.substr(11));
    std::string field;
    while (fields >> field) {
      const auto equals = field.find('=');
      if (equals != std::string::npos) result.values[field.substr(0, equals)] = std::atof(field.c_str() + equals + 1);
    }
    return result;
  }
  return std::nullopt;
}

// Counts answers that are not good ones (`good` is a Lua expression over status and body)
// and prints the run's figures in microseconds.
std::string lua_script(const std::string& request_setup, const std::string& good) {
  return request_setup +
         "local threads = {}\n"
         "function setup(thread) table.insert(threads, thread) end\n"
         "bad = 0\n"
         "function response(status, headers, body)\n"
         "  if not (" + good + ") then bad = bad + 1 end\n"
         "end\n"
         "function done(summary, latency, requests)\n"
         "  local total_bad = 0\n"
         "  for _, t in ipairs(threads) do total_bad = total_bad + t:get('bad') end\n"
         "  local e = summary.errors\n"
         "  io.write(string.format('wrk-result requests=%d duration_us=%d p50_us=%.1f p99_us=%.1f '\n"
         "    .. 'non2xx=%d socket_errors=%d bad=%d\\n', summary.requests, summary.duration,\n"
         "    latency:percentile(50), latency:percentile(99), e.status,\n"
         "    e.connect + e.read + e.write + e.timeout, total_bad))\n"
         "end\n";
}

// Runs wrk; exits with its whole output when the done hook's line is missing.
WrkResult run_wrk(const std::string& arguments, const fs::path& script, const std::string& url) {
  const std::string output = run_command("wrk " + arguments + " -s " + script.string() + " " + url + " 2>&1");
  std::optional<WrkResult> result = read_wrk_result(output);
  if (!result || (*result)["requests"] <= 0 || (*result)["p50_us"] <= 0) {
    std::cerr << "wrk gave no latency figures for " << url << ":\n" << output;
    std::exit(1);
  }
  return *result;
}

double per_second(const WrkResult& result) { return result["requests"] / (result["duration_us"] / 1e6); }

std::string figures(const WrkResult& result) {
  char text[160];
  std::snprintf(text, sizeof text, "p50 %8.0f us  p99 %8.0f us  %8.0f req/s", result["p50_us"], result["p99_us"],
                per_second(result));
  return text;
}

std::string problems(const WrkResult& result) {
  std::ostringstream text;
  text << static_cast<long long>(result["bad"]) << " bad answers, " << static_cast<long long>(result["non2xx"])
       << " non-2xx, " << static_cast<long long>(result["socket_errors"]) << " socket errors";
  return text.str();
}

// A month of the branch store's figures, downloaded by every report service from the stand-in.
std::string download_month(const fs::path& database_file) {
  tabrix::standin::StandinServer standin;
  if (standin.start() <= 0) throw std::runtime_error("the stand-in did not start");
  tabrix::api::ApiClient client(tabrix::api::ServiceSettings{standin.login_url(),
                                                             tabrix::standin::kDefaultClientCredential, {}});
  client.login(tabrix::standin::kBranchUser, tabrix::standin::kBranchPassword);
  auto database = tabrix::reports::open_report_database(database_file);
  tabrix::reports::ReportServices services = tabrix::reports::create_report_services(client, *database);
  // Every report a tool reads, so no tool answers from empty tables.
  services.category_sales->ensure_daily_data(kStart, kEnd);
  services.item_sales->ensure_daily_data(kStart, kEnd);
  services.item_profit->ensure_daily_data(kStart, kEnd);
  services.vendor_purchase->ensure_daily_data(kStart, kEnd);
  services.item_flow->ensure_daily_data(kStart, kEnd, "CInReturn");
  services.payment_flow->ensure_daily_data(kStart, kEnd);
  const std::string store_id = client.auth().store_id;
  standin.stop();
  return store_id;
}

// What one call of a tool answers: its size, and the length of every list and every count in it.
std::string answer_outline(const std::string& base, const httplib::Headers& headers, const std::string& body) {
  httplib::Client http(base);
  http.set_read_timeout(60, 0);
  auto answer = http.Post("/mcp", headers, body, "application/json");
  if (!answer || answer->status != 200) return "no answer";
  const Json outer = Json::parse(answer->body, nullptr, false);
  const Json* content = outer.is_object() && outer.contains("result") ? &outer["result"] : nullptr;
  if (!content || !content->contains("content") || (*content)["content"].empty()) return "no content";
  const std::string text = (*content)["content"][0].value("text", std::string());
  const Json inner = Json::parse(text, nullptr, false);
  std::string outline = std::to_string(text.size()) + " bytes";
  if (!inner.is_object()) return outline;
  for (const auto& [key, value] : inner.items()) {
    if (value.is_array()) outline += ", " + key + " " + std::to_string(value.size());
    if (value.is_number_integer() && (key.find("count") != std::string::npos || key.find("total") != std::string::npos ||
                                      key.find("checked") != std::string::npos)) {
      outline += ", " + key + "=" + value.dump();
    }
  }
  return outline;
}

// wrk stops its clients at the end of a run, but the server still answers the requests it
// had taken: wait (at most a minute) until a /health request is about as quick as measured.
void wait_until_idle(const std::string& base, double health_p50_us) {
  httplib::Client http(base);
  http.set_read_timeout(60, 0);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < give_up) {
    const auto start = std::chrono::steady_clock::now();
    auto answer = http.Get("/health");
    const double micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    if (answer && micros < 3 * health_p50_us) return;
  }
}

// The bridge's tools that take a date range, in the order tools/list gives them.
std::vector<std::string> report_tools(const std::string& base, const std::string& auth_code) {
  httplib::Client http(base);
  const httplib::Headers headers = {{"Accept", "application/json, text/event-stream"},
                                    {"Authorization", "Bearer " + auth_code}};
  auto answer = http.Post("/mcp", headers, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", "application/json");
  if (!answer || answer->status != 200) throw std::runtime_error("tools/list failed");
  const Json listed = Json::parse(answer->body);
  std::vector<std::string> names;
  for (const Json& tool : listed.at("result").at("tools")) {
    if (tool.at("inputSchema").value("properties", Json::object()).contains("start")) {
      names.push_back(tool.at("name").get<std::string>());
    }
  }
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string wanted = argc > 1 ? argv[1] : "all";
  const int side_seconds = argc > 2 ? std::atoi(argv[2]) : 10;
  const int load_seconds = argc > 3 ? std::atoi(argv[3]) : 30;
  if (run_command("command -v wrk").empty()) {
    std::cerr << "wrk is missing: apt-get install wrk (scripts/setup.sh)\n";
    return 2;
  }

  fs::path dir = fs::temp_directory_path() / ("tabrix-bridge-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  tabrix::bridge::BridgeConfig config;
  config.sqlite_path = dir / "sales_data.sqlite";
  // The server's and the download's per-request lines go where a launched bridge sends them: a file.
  int log_fd = ::open((dir / "bridge.out.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  ::dup2(log_fd, STDOUT_FILENO);
  const std::string store_id = download_month(config.sqlite_path);

  tabrix::bridge::BridgeServer server(config, dir / "bridge.last.log");
  int port = server.start(0);
  if (port <= 0) {
    std::cerr << "could not start the bridge\n";
    return 1;
  }
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  std::vector<std::string> tools = report_tools(base, config.auth_code);
  if (wanted != "all") tools = {wanted};

  const std::string headers = "wrk.headers['Accept'] = 'application/json, text/event-stream'\n"
                              "wrk.headers['Authorization'] = 'Bearer " + config.auth_code + "'\n";
  const fs::path health_script = dir / "health.lua";
  std::ofstream(health_script) << lua_script("", "status == 200");

  const std::string seconds = std::to_string(side_seconds) + "s";
  std::cerr << "one store, " << kStart << " to " << kEnd << "; 4 clients, " << seconds << " each side, loopback\n";
  std::map<std::string, double> ratios;
  std::map<std::string, fs::path> tool_scripts;
  double health_p50 = 0;
  for (const std::string& tool : tools) {
    const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + tool +
                             R"(","arguments":{"start":")" + kStart + R"(","end":")" + kEnd + R"(","store_ids":")" +
                             store_id + R"("}}})";
    const fs::path tool_script = dir / (tool + ".lua");
    std::ofstream(tool_script) << lua_script("wrk.method = 'POST'\nwrk.body = [[" + body + "]]\n" +
                                                 "wrk.headers['Content-Type'] = 'application/json'\n" + headers,
                                             "status == 200 and string.find(body, '\"isError\":false', 1, true)");
    tool_scripts[tool] = tool_script;
    const httplib::Headers call_headers = {{"Accept", "application/json, text/event-stream"},
                                           {"Authorization", "Bearer " + config.auth_code}};
    std::cerr << "  " << tool << " answers: " << answer_outline(base, call_headers, body) << "\n";

    // Each tool beside a /health run of its own, so a machine busy with other work weighs on both alike.
    const WrkResult health = run_wrk("-t2 -c4 -d" + seconds, health_script, base + "/health");
    const WrkResult call = run_wrk("-t2 -c4 -d" + seconds + " --timeout 60s", tool_script, base + "/mcp");
    health_p50 = health["p50_us"];
    ratios[tool] = call["p50_us"] / health["p50_us"];
    std::cerr << "  GET /health                    " << figures(health) << "  " << problems(health) << "\n"
              << "  tools/call " << tool << std::string(tool.size() < 20 ? 20 - tool.size() : 1, ' ')
              << figures(call) << "  " << problems(call) << "\n"
              << "  p50 ratio tools/call " << tool << " : /health = " << ratios[tool] << "\n";
    wait_until_idle(base, health_p50);
  }

  if (load_seconds > 0) {
    std::cerr << "50 clients, " << load_seconds << " s each (answers slower than 60 s count as socket errors)\n";
    for (const std::string& tool : tools) {
      const WrkResult load = run_wrk("-t2 -c50 -d" + std::to_string(load_seconds) + "s --timeout 60s",
                                     tool_scripts[tool], base + "/mcp");
      std::cerr << "  " << tool << ": " << static_cast<long long>(load["requests"]) << " requests, " << figures(load)
                << "  " << problems(load) << "\n";
      wait_until_idle(base, health_p50);
    }
  }
  std::cerr << "p50 ratios tools/call : /health\n";
  for (const auto& [tool, ratio] : ratios) std::cerr << "  " << tool << " " << ratio << "\n";
  server.stop();
  fs::remove_all(dir);
  return 0;
}
