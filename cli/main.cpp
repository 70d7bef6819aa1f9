// tabrix-cli: the desktop tool's work from scripts and schedulers.
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "cli/cli_app.h"

namespace {
std::string read_secret_from_terminal(const std::string& prompt) {
  // The prompt goes to standard error, which keeps standard output for the command's own answer.
  std::cerr << prompt << std::flush;
  termios saved{};
  const bool can_hide = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (can_hide) {
    // Echo is switched off in a copy, so the untouched settings can be restored after reading.
    termios hidden = saved;
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
  }
  std::string line;
  std::getline(std::cin, line);
  if (can_hide) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  // The user's Enter was not echoed, so the line break is written here.
  std::cerr << "\n";
  return line;
}

std::filesystem::path executable_dir(const char* argv0) {
  std::error_code error;
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  // Used when the link cannot be read; argv[0] is then resolved against the current directory.
  if (error) self = std::filesystem::absolute(argv0, error);
  return self.parent_path();
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  tabrix::cli::CliIo io{std::cin, std::cout, std::cerr, ::isatty(STDIN_FILENO) == 1, &read_secret_from_terminal};
  return tabrix::cli::run_cli(args, io, executable_dir(argv[0]));
}
