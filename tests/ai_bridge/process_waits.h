#pragma once
// Waits of the process tests: a free loopback port, and a file that comes to hold a text
// (woken by inotify on its changes, never by polling).
#include <netinet/in.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "store/temp_dir.h"

namespace tabrix::testing {

inline int free_port() {
  int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(sock);
  return ntohs(address.sin_port);
}

// Waits, without polling, until `file` holds `text` (inotify on its changes).
inline bool wait_for_file_text(const std::filesystem::path& file, const std::string& text, std::chrono::milliseconds limit) {
  int watch = inotify_init1(IN_CLOEXEC);
  inotify_add_watch(watch, file.c_str(), IN_MODIFY);
  auto deadline = std::chrono::steady_clock::now() + limit;
  bool found = false;
  while (!(found = testing::read_file(file).find(text) != std::string::npos)) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd changed{watch, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&changed, 1, static_cast<int>(left.count())) <= 0) break;
    char events[4096];
    [[maybe_unused]] ssize_t ignored = ::read(watch, events, sizeof events);
  }
  ::close(watch);
  return found;
}

}  // namespace tabrix::testing
