/*
 * Starts, finds, stops and probes bridge processes by way of posix_spawn, /proc and pidfds. A
 * LaunchedBridge holds a child started here, which can be waited for and killed. stop_bridges ends
 * that child first, then collects further process ids from the PID file and from the sockets
 * listening on the port, and passes each through terminate_if_our_bridge, which sends SIGTERM
 * only. Both callbacks in StopSeams have to be set before stop_bridges runs, because it calls them
 * without testing them.
 */
#include "ai_bridge/bridge_control.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

extern char** environ;

namespace tabrix::bridge {
namespace fs = std::filesystem;

namespace {

constexpr const char* kBridgeArgument = "--mcp-bridge";

// Failure gives -1 with the reason in errno, which terminate_if_our_bridge reads straight after
// the call.
int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Signal 0 delivers nothing and only tests whether the process still exists.
int send_through_pidfd(int pidfd, int signal) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

std::string read_whole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Compares device and inode instead of path text, so different paths or links to one file count as
// equal. A path that cannot be examined makes the result false.
bool same_file(const fs::path& a, const fs::path& b) {
  struct stat first{}, second{};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

bool runs_executable(pid_t pid, const fs::path& executable) {
  fs::path exe_link = "/proc/" + std::to_string(pid) + "/exe";
  if (same_file(exe_link, executable)) return true;
  // A bridge started before the program file was rebuilt runs the replaced file.
  std::error_code error;
  // The kernel adds " (deleted)" to the link text once the file is unlinked: /opt/app reads as
  // "/opt/app (deleted)". The new file at that path has another inode, so same_file cannot match
  // and the text is compared.
  fs::path target = fs::read_symlink(exe_link, error);
  return !error && target.string() == fs::absolute(executable).string() + " (deleted)";
}

bool has_bridge_argument(pid_t pid) {
  std::string cmdline = read_whole("/proc/" + std::to_string(pid) + "/cmdline");
  std::istringstream args(cmdline);
  // The kernel separates arguments with NUL bytes. Whole arguments are compared, so
  // "--mcp-bridge2" does not match, and an unreadable file gives no arguments and thus false.
  for (std::string arg; std::getline(args, arg, '\0');) {
    if (arg == kBridgeArgument) return true;
  }
  return false;
}

bool same_user(pid_t pid) {
  struct stat info{};
  return ::stat(("/proc/" + std::to_string(pid)).c_str(), &info) == 0 && info.st_uid == ::geteuid();
}

// Sent means that SIGTERM was delivered, not that the process has ended. NotOurs also covers a
// process that could not be opened or signalled for a reason other than having gone.
enum class SignalResult { Sent, Gone, NotOurs };

// Opens the pidfd first and checks it is still alive after reading /proc, so the checks are
// known to have described the very process the signal goes to.
SignalResult terminate_if_our_bridge(pid_t pid, const fs::path& executable) {
  // Keeps the calling program from signalling itself, even if the PID file names it.
  if (pid <= 0 || pid == ::getpid()) return SignalResult::NotOurs;
  int pidfd = open_pidfd(pid);
  if (pidfd < 0) return errno == ESRCH ? SignalResult::Gone : SignalResult::NotOurs;
  SignalResult result = SignalResult::NotOurs;
  if (same_user(pid) && runs_executable(pid, executable) && has_bridge_argument(pid)) {
    if (send_through_pidfd(pidfd, 0) != 0) {
      result = SignalResult::Gone;
    } else if (send_through_pidfd(pidfd, SIGTERM) == 0) {
      result = SignalResult::Sent;
    }
  } else if (send_through_pidfd(pidfd, 0) != 0 && errno == ESRCH) {
    // The checks also fail when the process vanishes while /proc is being read; ESRCH tells that
    // case from a foreign process, so it is not reported as left alone.
    result = SignalResult::Gone;
  }
  ::close(pidfd);
  return result;
}

std::set<unsigned long> listening_socket_inodes(int port) {
  std::set<unsigned long> inodes;
  // IPv4 and IPv6 sockets are listed in separate tables, and the bridge's port may be held through
  // either.
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // headings
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
      unsigned long inode = 0;
      // The inode is the tenth blank-separated field; a row that does not parse that far is
      // skipped.
      if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode)) {
        continue;
      }
      size_t colon = local.rfind(':');
      if (state != "0A" || colon == std::string::npos) continue;  // 0A: listening
      unsigned int local_port = 0;
      // Ports are written in hexadecimal after the last colon: 0100007F:4511 gives 4*4096 + 5*256
      // + 17 = 17681.
      std::from_chars(local.data() + colon + 1, local.data() + local.size(), local_port, 16);
      if (static_cast<int>(local_port) == port && inode != 0) inodes.insert(inode);
    }
  }
  return inodes;
}

// The whole text must be a positive decimal number: "412" passes, while "self", "0", "-5" and
// "412x" do not. listening_pids relies on this to pick the process folders out of /proc.
std::optional<pid_t> as_pid(std::string_view text) {
  pid_t pid = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (error != std::errc() || end != text.data() + text.size() || pid <= 0) return std::nullopt;
  return pid;
}

std::string trimmed_text(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool contains(const std::vector<pid_t>& ids, pid_t pid) { return std::find(ids.begin(), ids.end(), pid) != ids.end(); }

}  // namespace

fs::path own_executable() {
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : exe;
}

// Describes one moment only: the number may pass to another process after the return. For
// signalling, terminate_if_our_bridge makes the same checks while it holds a pidfd.
bool is_our_bridge(pid_t pid, const fs::path& executable) {
  return pid > 0 && same_user(pid) && runs_executable(pid, executable) && has_bridge_argument(pid);
}

std::string process_name(pid_t pid) {
  return trimmed_text(read_whole("/proc/" + std::to_string(pid) + "/comm"));
}

// Joins two views of the system: the connection tables give the inodes of the listening sockets,
// and the descriptor links under /proc show which processes hold them. The set supplies the order
// and removes duplicates when a process holds several matching sockets.
std::vector<pid_t> listening_pids(int port) {
  std::set<unsigned long> inodes = listening_socket_inodes(port);
  std::set<pid_t> holders;
  if (inodes.empty()) return {};
  std::error_code error;
  for (fs::directory_iterator entry("/proc", error), end; !error && entry != end; entry.increment(error)) {
    std::optional<pid_t> pid = as_pid(entry->path().filename().string());
    if (!pid) continue;
    // Other users' processes are unreadable and processes end while we look: skip them.
    std::error_code unreadable;
    for (fs::directory_iterator fd(entry->path() / "fd", unreadable), fds_end; !unreadable && fd != fds_end;
         fd.increment(unreadable)) {
      std::error_code ignored;
      std::string target = fs::read_symlink(fd->path(), ignored).string();
      if (target.rfind("socket:[", 0) != 0) continue;
      unsigned long inode = 0;
      // The link reads like "socket:[48213]"; the digits start after the 8 characters of
      // "socket:[" and parsing stops at the bracket.
      std::from_chars(target.data() + 8, target.data() + target.size(), inode);
      if (inodes.count(inode)) holders.insert(*pid);
    }
  }
  return {holders.begin(), holders.end()};
}

std::unique_ptr<LaunchedBridge> LaunchedBridge::launch(const fs::path& executable, const fs::path& log_file) {
  std::error_code ignored;
  fs::create_directories(log_file.parent_path(), ignored);
  // Append mode: the bridge's own request lines go into the same file, and appends never
  // overwrite each other.
  int log_fd = ::open(log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (log_fd < 0) throw std::system_error(errno, std::generic_category(), log_file.string());

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The copies made by dup2 stay open across exec, while log_fd itself is close-on-exec and does
  // not leak into the bridge.
  posix_spawn_file_actions_adddup2(&actions, log_fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, log_fd, STDERR_FILENO);
  // The change of folder happens before the program is executed, so a relative `executable` would
  // be looked up from the new folder; pass an absolute path.
  posix_spawn_file_actions_addchdir_np(&actions, executable.parent_path().c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A session of its own: no terminal hang-up reaches it, and it leads its own process group.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Blocked and ignored signals are inherited across exec. Without the empty mask and the default
  // actions, a SIGTERM blocked or ignored in this program would not end the bridge either.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);

  std::string program = executable.string();
  std::string argument = kBridgeArgument;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawn returns the error number itself, so rc goes into the exception and errno is not
  // consulted.
  if (rc != 0) {
    ::close(log_fd);
    throw std::system_error(rc, std::generic_category(), program);
  }
  return std::unique_ptr<LaunchedBridge>(new LaunchedBridge(pid, open_pidfd(pid), log_fd));
}

LaunchedBridge::~LaunchedBridge() {
  if (pidfd_ >= 0) ::close(pidfd_);
  if (log_fd_ >= 0) ::close(log_fd_);
}

// With WNOHANG, si_pid stays 0 while the child still runs. Once the child is reaped, or waitid
// fails because it was collected elsewhere, ended_ stays set, so the number is not queried again
// after the system may have reused it.
bool LaunchedBridge::running() {
  if (ended_) return false;
  siginfo_t info{};
  // Our own child: reaping it here is what lets `running` see the exit.
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG) == 0 && info.si_pid == 0) return true;
  ended_ = true;
  return false;
}

bool LaunchedBridge::wait_for_exit(std::chrono::milliseconds limit) {
  if (pidfd_ >= 0) {
    // A pidfd becomes readable when its process ends, so poll sleeps until the exit or the limit,
    // and running() then reaps the child.
    pollfd ended{pidfd_, POLLIN, 0};
    ::poll(&ended, 1, static_cast<int>(limit.count()));
  }
  return !running();
}

bool LaunchedBridge::terminate(std::chrono::milliseconds grace) {
  if (!running()) return false;
  // Not yet reaped, so the group id cannot have been handed to anyone else.
  ::kill(-pid_, SIGTERM);
  // A leader that exits within the grace time is reaped here and the group gets no SIGKILL.
  if (!wait_for_exit(grace)) {
    ::kill(-pid_, SIGKILL);
    wait_for_exit(std::chrono::seconds(5));
  }
  return true;
}

bool child_has_exited(pid_t child) {
  siginfo_t info{};
  // WNOWAIT leaves the exit status in place for whoever collects the child later.
  if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return true;  // collected
  return info.si_pid != 0;
}

std::optional<pid_t> read_pid_file(const fs::path& file) { return as_pid(trimmed_text(read_whole(file))); }

void write_pid_file(const fs::path& file, pid_t pid) {
  std::error_code ignored;
  fs::create_directories(file.parent_path(), ignored);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << pid;
}

StopOutcome stop_bridges(std::unique_ptr<LaunchedBridge>& own, const fs::path& pid_file, int port,
                         const StopSeams& seams) {
  StopOutcome outcome;
  if (own) {
    // Recorded when it was running: it has been ended, even though its id is gone now.
    if (own->terminate(seams.own_grace)) outcome.stopped.push_back(own->pid());
    own.reset();
  }
  // Each id is handled and reported once. If our own child 500 was ended and the PID file names
  // 500 while 500 and 612 hold the port, only 612 is examined.
  std::vector<pid_t> seen = outcome.stopped;
  auto stop_one = [&](pid_t pid) {
    if (contains(seen, pid)) return;
    seen.push_back(pid);
    // Read before the signal, since the name disappears from /proc together with the process.
    std::string name = process_name(pid);
    switch (terminate_if_our_bridge(pid, seams.executable)) {
      case SignalResult::Sent: outcome.stopped.push_back(pid); break;
      case SignalResult::NotOurs: outcome.left_alone.push_back({pid, name}); break;
      case SignalResult::Gone: break;
    }
  };
  if (std::optional<pid_t> named = read_pid_file(pid_file)) stop_one(*named);
  for (pid_t pid : listening_pids(port)) stop_one(pid);
  std::error_code ignored;
  fs::remove(pid_file, ignored);

  // SIGTERM only asks for an exit, so the bridges get a moment to close before the health address
  // is tried.
  seams.pause(std::chrono::milliseconds(400));
  if (seams.bridge_answers()) {
    // A bridge that came up meanwhile on the port.
    for (pid_t pid : listening_pids(port)) stop_one(pid);
    seams.pause(std::chrono::milliseconds(300));
    outcome.still_answering = seams.bridge_answers();
  }
  return outcome;
}

std::optional<Json> probe_health(const BridgeConfig& config, std::chrono::milliseconds timeout) {
  try {
    httplib::Client client(config.host, config.port);
    // The limit applies to connecting, reading and writing separately, so the whole call can take
    // longer than `timeout`.
    client.set_connection_timeout(timeout);
    client.set_read_timeout(timeout);
    client.set_write_timeout(timeout);
    httplib::Result result = client.Get("/health");
    if (!result || result->status != 200) return std::nullopt;
    // Without exceptions, malformed text yields a discarded value, which the next line turns into
    // no answer.
    Json body = Json::parse(result->body, nullptr, /*allow_exceptions=*/false);
    if (body.is_discarded() || !body.is_object()) return std::nullopt;
    return body;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool health_ok(const std::optional<Json>& answer) {
  if (!answer) return false;
  auto ok = answer->find("ok");
  // Only the JSON value true counts; a missing "ok", 1 or "true" does not.
  return ok != answer->end() && ok->is_boolean() && ok->get<bool>();
}

}  // namespace tabrix::bridge
