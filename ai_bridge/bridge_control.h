#pragma once
// Starting and stopping the bridge process from the desktop program. The bridge runs
// detached in a session of its own so it outlives the window; stopping signals only a
// process proven to be our bridge (same executable, "--mcp-bridge", same user), through
// a pidfd so a process number reused in the meantime is never hit.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai_bridge/bridge_config.h"
#include "common/json.h"

namespace tabrix::bridge {

struct ProcessInfo {
  pid_t pid = 0;
  std::string name;  // the kernel's short command name; empty when unknown

  bool operator==(const ProcessInfo&) const = default;
};

// The running program's own executable.
std::filesystem::path own_executable();

// Whether `pid` is a live bridge run from `executable` by this user.
bool is_our_bridge(pid_t pid, const std::filesystem::path& executable);

std::string process_name(pid_t pid);

// Ids of the processes holding a listening TCP socket on `port`, ascending, without
// duplicates; empty when the connection table cannot be read.
std::vector<pid_t> listening_pids(int port);

// The bridge this program launched. The destructor lets it run on (it must outlive the
// page and the window) and only releases the handles.
class LaunchedBridge {
 public:
  // Starts `executable --mcp-bridge` in its own session and process group, working in the
  // executable's folder, with standard output and error appended to `log_file` (emptied
  // first). Throws std::system_error with the system's reason when it cannot start.
  static std::unique_ptr<LaunchedBridge> launch(const std::filesystem::path& executable,
                                                const std::filesystem::path& log_file);
  ~LaunchedBridge();
  LaunchedBridge(const LaunchedBridge&) = delete;
  LaunchedBridge& operator=(const LaunchedBridge&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // Ends the whole process group: SIGTERM, up to `grace` for the exit, then SIGKILL.
  // True when it was running, so it has been ended now.
  bool terminate(std::chrono::milliseconds grace);

 private:
  LaunchedBridge(pid_t pid, int pidfd, int log_fd) : pid_(pid), pidfd_(pidfd), log_fd_(log_fd) {}
  bool wait_for_exit(std::chrono::milliseconds limit);

  pid_t pid_;
  int pidfd_;
  int log_fd_;
  bool ended_ = false;
};

// Whether a child of this program has ended (without collecting it).
bool child_has_exited(pid_t child);

// Reads a process id written as decimal text; nothing for empty, unreadable or other text.
std::optional<pid_t> read_pid_file(const std::filesystem::path& file);
// Writes the id (no line end); failures are of no consequence to the caller.
void write_pid_file(const std::filesystem::path& file, pid_t pid);

struct StopOutcome {
  std::vector<pid_t> stopped;            // our bridges that were ended, in the order found
  std::vector<ProcessInfo> left_alone;   // other programs named by the PID file or holding the port
  bool still_answering = false;          // the health address still answered at the end
};

struct StopSeams {
  std::filesystem::path executable = own_executable();
  std::function<bool()> bridge_answers;                        // the health probe says ok
  std::function<void(std::chrono::milliseconds)> pause;        // waits between the tries
  std::chrono::milliseconds own_grace = std::chrono::seconds(2);
};

// Stops every bridge of ours: the one this page launched (then forgotten), the one named by
// `pid_file` and any holding `port`; the PID file is removed. Other processes are left alone
// and reported.
StopOutcome stop_bridges(std::unique_ptr<LaunchedBridge>& own, const std::filesystem::path& pid_file, int port,
                         const StopSeams& seams);

// GET of the health address; the answer when it is a JSON object, else nothing.
std::optional<Json> probe_health(const BridgeConfig& config,
                                 std::chrono::milliseconds timeout = std::chrono::milliseconds(1500));
bool health_ok(const std::optional<Json>& answer);

}  // namespace tabrix::bridge
