// The bridge as a process: start-up line, PID and log files, refusals at start, and
// reading the database while another process writes it; launching and stopping it from the
// desktop program.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/socket.h>

#include <regex>

#include "ai_bridge/bridge_control.h"
#include "child_process.h"
#include "process_waits.h"
#include "common/json.h"
#include "store/temp_dir.h"

namespace tabrix::bridge {
namespace {
namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::TempDir;
using testing::free_port;
using testing::wait_for_file_text;

// Runs real processes from a copy of the probe in a temporary folder, on a port of its own.
// Settings must be written before a bridge is started, since the tests hand them over only through
// the file.
class BridgeProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The probe is looked for beside the test program itself, found through /proc/self/exe, so the
    // working directory does not matter.
    fs::path probe = fs::read_symlink("/proc/self/exe").parent_path() / "bridge_probe";
    // The bridge finds its data folder beside its executable: give it a folder of its own.
    exe_ = dir_.path() / "tabrix";
    fs::copy_file(probe, exe_);
    bridge_dir_ = dir_.path() / "Tabrix" / "ai_bridge";
    fs::create_directories(bridge_dir_);
    port_ = free_port();
  }
  // The port is put in last and overrides one given by the caller, so a test names only the
  // settings it cares about and still meets the bridge at port_.
  void write_settings(Json settings) {
    settings["port"] = port_;
    dir_.write("Tabrix/ai_bridge/bridge.config.json", settings.dump());
  }
  // Returns a new client each time, so no request depends on a connection kept from an earlier
  // one.
  httplib::Client client() {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(10, 0);
    return c;
  }
  // Returns null when no answer came and a discarded value when the body is not JSON. Callers that
  // may see either check is_object before they look inside. The range covers the whole of 2024,
  // which contains all days the writer marks.
  Json coverage(const std::string& code) {
    auto res = client().Post("/mcp", {{"Authorization", "Bearer " + code}},
                             R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"data_coverage",
                                "arguments":{"start":"2024-01-01","end":"2024-12-31"}}})",
                             "application/json");
    if (!res) return nullptr;
    return Json::parse(res->body, nullptr, false);
  }

  TempDir dir_;
  fs::path exe_;
  fs::path bridge_dir_;
  int port_ = 0;
};

TEST_F(BridgeProcessTest, AnnouncesItselfWithoutTheCodeAndCleansUpOnStop) {
  write_settings({{"authCode", "9731"}});
  // The unknown flag in front shows that the bridge mode is recognised at a later place in the
  // arguments too.
  ChildProcess bridge(exe_.string(), {"--some-flag", "--mcp-bridge"});
  // Output can arrive in pieces, so seeing "pid=" does not mean that its digits are there; the
  // second wait is for a line end.
  ASSERT_TRUE(bridge.wait_for_output("pid=")) << bridge.output();
  ASSERT_TRUE(bridge.wait_for_output("\n"));
  // The start line shows *** where the code would stand, and names the database in the folder
  // beside the copied executable.
  std::string expected_start = "[velmora-report-ai] MCP http://127.0.0.1:" + std::to_string(port_) +
                               "/mcp auth=Bearer *** sqlite=" + (dir_.path() / "Tabrix" / "sales_data.sqlite").string() +
                               " pid=" + std::to_string(bridge.pid());
  EXPECT_NE(bridge.output().find(expected_start), std::string::npos) << bridge.output();
  // The file holds the bare number, without a line end.
  EXPECT_EQ(testing::read_file(bridge_dir_ / "bridge.pid"), std::to_string(bridge.pid()));

  auto health = client().Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(Json::parse(health->body)["port"], port_);
  EXPECT_EQ(coverage("9731")["result"]["isError"], false);

  ::kill(bridge.pid(), SIGTERM);
  std::optional<int> status = bridge.wait_exit();
  ASSERT_TRUE(status);
  // A normal exit with 0 proves that SIGTERM was handled. A process killed by the signal would
  // fail WIFEXITED and would have had no chance to remove its PID file.
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_FALSE(fs::exists(bridge_dir_ / "bridge.pid"));
  // Checked after the exit, so the output written while serving and stopping is covered as well as
  // the start line.
  EXPECT_EQ(bridge.output().find("9731"), std::string::npos) << bridge.output();
}

TEST_F(BridgeProcessTest, SharesTheLogFileWithItsOwnOutputWithoutLosingLines) {
  write_settings({{"requireAuthHeader", false}});
  fs::path log = dir_.write("Tabrix/ai_bridge/bridge.last.log", "a line of an earlier run\n");
  // Opened the careless way (no append mode), as a launcher might.
  int log_fd = ::open(log.c_str(), O_WRONLY | O_CLOEXEC);
  // The descriptor becomes the output of the child, while the bridge also logs requests to the
  // same path. Two writers with separate offsets would overwrite each other, which the line count
  // below would show.
  ChildProcess bridge(exe_.string(), {"--mcp-bridge"}, log_fd);
  ::close(log_fd);
  ASSERT_TRUE(wait_for_file_text(log, "[velmora-report-ai] MCP", std::chrono::seconds(20)));
  constexpr int kRequests = 25;
  // Each request should leave two lines: one in the request log and one from the HTTP server.
  for (int i = 0; i < kRequests; ++i) ASSERT_TRUE(client().Get("/health"));
  ::kill(bridge.pid(), SIGTERM);
  ASSERT_TRUE(bridge.wait_exit());

  std::string text = testing::read_file(log);
  // The line of the earlier run is gone, so the log is started afresh.
  EXPECT_EQ(text.find("earlier run"), std::string::npos);
  // The accept value is left open because it is the client library's choice. Both patterns are
  // anchored at both ends, so two lines run together or a torn one match neither.
  std::regex request_line(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d GET /health accept='[^']*' origin='' has_auth=False$)");
  std::regex server_line(R"(^\[HTTP\] 127\.0\.0\.1:\d+ "GET /health HTTP/1\.1" 200$)");
  int requests = 0, server_lines = 0, start_lines = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // Each line has to be one of three known kinds. ADD_FAILURE does not stop the test, so all
    // damaged lines are listed.
    if (std::regex_match(line, request_line)) ++requests;
    else if (std::regex_match(line, server_line)) ++server_lines;
    else if (line.rfind("[velmora-report-ai] MCP ", 0) == 0) ++start_lines;
    else ADD_FAILURE() << "damaged line: " << line;
  }
  // Equal counts show that no line was lost; the check above only shows that those present are
  // whole.
  EXPECT_EQ(requests, kRequests);
  EXPECT_EQ(server_lines, kRequests);
  EXPECT_EQ(start_lines, 1);
}

TEST_F(BridgeProcessTest, RefusesToStartWithBadSettingsOrABusyPort) {
  // The JSON breaks off after the comma, so the file exists but cannot be parsed. The bridge has
  // to stop with a message and not go on with default settings.
  dir_.write("Tabrix/ai_bridge/bridge.config.json", "{\"port\": 17681,");
  {
    ChildProcess bridge(exe_.string(), {"--mcp-bridge"});
    std::optional<int> status = bridge.wait_exit();
    ASSERT_TRUE(status);
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    EXPECT_NE(bridge.output().find("配置文件不是有效的 JSON"), std::string::npos) << bridge.output();
  }

  write_settings(Json::object());
  httplib::Server squatter;
  // Holds the port until the end of the test, so the settings are valid this time and only
  // listening can fail.
  ASSERT_TRUE(squatter.bind_to_port("127.0.0.1", port_));
  ChildProcess bridge(exe_.string(), {"--mcp-bridge"});
  std::optional<int> status = bridge.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(WEXITSTATUS(*status), 1);
  EXPECT_NE(bridge.output().find("无法监听"), std::string::npos) << bridge.output();
  // A start that failed must leave no PID file, as a later stop would take its number for a
  // running bridge.
  EXPECT_FALSE(fs::exists(bridge_dir_ / "bridge.pid"));
}

TEST_F(BridgeProcessTest, AnswersWhileAnotherProcessWritesTheDatabase) {
  write_settings(Json::object());
  std::string database = (dir_.path() / "Tabrix" / "sales_data.sqlite").string();
  {
    // With 0 days the writer only creates the database and its tables. Waiting for it means that
    // the bridge finds them from its first query on.
    ChildProcess create_tables(exe_.string(), {"--write-markers", database, "0"});
    ASSERT_TRUE(create_tables.wait_exit());
  }
  ChildProcess bridge(exe_.string(), {"--mcp-bridge"});
  ASSERT_TRUE(bridge.wait_for_output("pid="));
  // 300 days from 2024-01-01 end on 2024-10-26, within the range that coverage() asks for. Past
  // the end of that year the final count would no longer match.
  constexpr int kDays = 300;
  ChildProcess writer(exe_.string(), {"--write-markers", database, std::to_string(kDays)});
  long long seen = 0;
  int calls = 0;
  auto check = [&] {
    // The settings name no code, so this is the one the bridge accepts by default.
    Json answer = coverage("5170");
    ASSERT_TRUE(answer.is_object());
    ASSERT_EQ(answer["result"]["isError"], false) << answer.dump();
    // The tool result is JSON text inside a JSON answer, hence the second parse. The first
    // coverage entry is the one read here.
    Json entry = Json::parse(answer["result"]["content"][0]["text"].get<std::string>())["coverage"][0];
    ASSERT_FALSE(entry.contains("error")) << entry.dump();  // e.g. "database is locked"
    long long days = entry["downloaded_days"].get<long long>();
    EXPECT_GE(days, seen);  // committed days never disappear
    seen = days;
    ++calls;
  };
  // Ask while the writer runs (its exit ends the loop), then once more after it finished.
  std::optional<int> written;
  // A wait of 0 ms only polls: it gives no value while the writer runs and its exit status
  // afterwards, which ends the loop and stays in written.
  while (!(written = writer.wait_exit(std::chrono::milliseconds(0)))) {
    check();
    // An ASSERT inside the lambda leaves only the lambda, so the test has to stop here itself.
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_EQ(WEXITSTATUS(*written), 0) << writer.output();
  check();
  EXPECT_EQ(seen, kDays);
  // One call is the check after the loop, so a second one proves that a query was started before
  // the writer was seen to have ended. Otherwise the test would show nothing about reading during
  // writes.
  EXPECT_GT(calls, 1);
}

// Builds the hooks for stop_bridges with a real health probe and, by default, a pause that returns
// at once. config is captured by copy, so the seams do not depend on the caller's object.
StopSeams seams_for(const fs::path& executable, const BridgeConfig& config,
                    std::function<void(std::chrono::milliseconds)> pause = [](std::chrono::milliseconds) {}) {
  StopSeams seams;
  seams.executable = executable;
  seams.bridge_answers = [config] { return health_ok(probe_health(config)); };
  seams.pause = std::move(pause);
  return seams;
}

TEST_F(BridgeProcessTest, LaunchedBridgeRunsDetachedSharesItsLogAndStopsWithItsGroup) {
  write_settings({{"requireAuthHeader", false}});
  fs::path log = dir_.write("Tabrix/ai_bridge/bridge.last.log", "a line of an earlier run\n");
  fs::path pid_file = bridge_dir_ / "bridge.pid";
  std::unique_ptr<LaunchedBridge> own = LaunchedBridge::launch(exe_, log);
  pid_t pid = own->pid();
  // Session and group both bear the bridge's own pid, so it leads both. It is thus detached from
  // the session of the program that launched it, and its group can be signalled without touching
  // that program.
  EXPECT_EQ(::getsid(pid), pid);
  EXPECT_EQ(::getpgid(pid), pid);
  ASSERT_TRUE(wait_for_file_text(log, "[velmora-report-ai] MCP", std::chrono::seconds(20))) << testing::read_file(log);
  BridgeConfig config;
  config.port = port_;
  EXPECT_TRUE(health_ok(probe_health(config)));
  EXPECT_TRUE(own->running());
  // The pid alone is not enough: the same process is refused when another executable is named.
  EXPECT_TRUE(is_our_bridge(pid, exe_));
  EXPECT_FALSE(is_our_bridge(pid, "/bin/sleep"));
  EXPECT_EQ(listening_pids(port_), std::vector<pid_t>{pid});
  EXPECT_EQ(read_pid_file(pid_file), pid);

  // own is passed by reference and is empty afterwards, as checked below, so its pid is copied
  // before the call.
  StopOutcome outcome = stop_bridges(own, pid_file, port_, seams_for(exe_, config));
  EXPECT_EQ(outcome.stopped, std::vector<pid_t>{pid});  // recorded although its id is gone by now
  EXPECT_TRUE(outcome.left_alone.empty());
  EXPECT_FALSE(outcome.still_answering);
  EXPECT_EQ(own, nullptr);
  EXPECT_FALSE(fs::exists(pid_file));
  EXPECT_FALSE(health_ok(probe_health(config)));

  std::string text = testing::read_file(log);
  EXPECT_EQ(text.find("earlier run"), std::string::npos);
  EXPECT_NE(text.find("[velmora-report-ai] MCP"), std::string::npos);
  EXPECT_NE(text.find(" GET /health accept="), std::string::npos) << text;
}

TEST_F(BridgeProcessTest, BridgeOfAnEarlierVisitIsFoundAndStopped) {
  write_settings(Json::object());
  ChildProcess bridge(exe_.string(), {"--mcp-bridge"});
  ASSERT_TRUE(bridge.wait_for_output("pid="));
  BridgeConfig config;
  config.port = port_;
  // Empty, as in a desktop program that did not launch this bridge itself. stop_bridges has only
  // the PID file and the port to find it by.
  std::unique_ptr<LaunchedBridge> none;
  StopOutcome outcome = stop_bridges(none, bridge_dir_ / "bridge.pid", port_,
                                     seams_for(exe_, config, [&](std::chrono::milliseconds) { bridge.wait_exit(); }));
  EXPECT_EQ(outcome.stopped, std::vector<pid_t>{bridge.pid()});
  EXPECT_FALSE(outcome.still_answering);
  EXPECT_TRUE(bridge.wait_exit());
}

TEST_F(BridgeProcessTest, StopLeavesOtherProgramsAloneAndNamesThem) {
  fs::path pid_file = bridge_dir_ / "bridge.pid";
  BridgeConfig config;
  config.port = port_;
  // A stale PID file naming an unrelated program of ours.
  ChildProcess unrelated("/bin/sleep", {"30"});
  write_pid_file(pid_file, unrelated.pid());
  // Another program holding the bridge port: it inherits the listening socket.
  int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  // Allows the bind even if closed connections on this port still linger in the kernel.
  int reuse = 1;
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port_));
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(sock, 4), 0);
  // The socket was opened without close-on-exec, so the new process inherits it. Once this side
  // has closed its copy, the sleeping program alone holds the port.
  ChildProcess squatter("/bin/sleep", {"31"});
  ::close(sock);
  // Confirms the setup; without it the squatter might be missing from left_alone for the wrong
  // reason.
  ASSERT_EQ(listening_pids(port_), std::vector<pid_t>{squatter.pid()});

  std::unique_ptr<LaunchedBridge> none;
  // The squatter never answers: its probe would only wait out the time-out.
  StopSeams seams = seams_for(exe_, config);
  seams.bridge_answers = [] { return false; };
  StopOutcome outcome = stop_bridges(none, pid_file, port_, seams);
  EXPECT_TRUE(outcome.stopped.empty());
  // The program named by the PID file comes first, then the holder of the port. The extra
  // parentheses keep the commas within the braces from splitting the macro's arguments.
  EXPECT_EQ(outcome.left_alone, (std::vector<ProcessInfo>{{unrelated.pid(), "sleep"}, {squatter.pid(), "sleep"}}));
  // The file goes although its process was left alone, since it does not name a bridge.
  EXPECT_FALSE(fs::exists(pid_file));
  // No exit status after a wait of 0 ms means that the program is still running.
  EXPECT_FALSE(unrelated.wait_exit(std::chrono::milliseconds(0)));
  EXPECT_FALSE(squatter.wait_exit(std::chrono::milliseconds(0)));
  EXPECT_FALSE(is_our_bridge(::getpid(), exe_));

  // This program itself, a process that has ended and unreadable text are no bridge either.
  pid_t ended = 0;
  {
    ChildProcess done("/bin/true", {});
    // Waiting also removes the ended process from the process table, so its number stands for no
    // process when it is written to the file below.
    ASSERT_TRUE(done.wait_exit());
    ended = done.pid();
  }
  // "12ab" must not be read as process 12, and an empty file must give no number at all. If the
  // first text were taken for a bridge, the test would stop itself.
  for (std::string text : {std::to_string(::getpid()), std::to_string(ended), std::string("12ab"), std::string("")}) {
    SCOPED_TRACE(text);
    dir_.write("Tabrix/ai_bridge/bridge.pid", text);
    StopOutcome again = stop_bridges(none, pid_file, port_, seams);
    // left_alone is not checked in this loop, because the squatter still holds the port in each
    // round.
    EXPECT_TRUE(again.stopped.empty());
    EXPECT_FALSE(fs::exists(pid_file));
  }
  EXPECT_FALSE(unrelated.wait_exit(std::chrono::milliseconds(0)));
}

}  // namespace
}  // namespace tabrix::bridge
