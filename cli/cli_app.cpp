#include "cli/cli_app.h"

#include <ostream>

#include "cli/command_table.h"

namespace tabrix::cli {
namespace {
void print_usage(std::ostream& out) {
  out << "用法: tabrix-cli [--data-dir 目录] 命令 [参数]\n命令:\n";
  for (const auto& command : cli_commands()) out << "  " << command.usage << "\n";
}
}  // namespace

int run_cli(const std::vector<std::string>& args, CliIo& io, const std::filesystem::path& executable_dir,
            const std::function<void(CliSession&)>& configure) {
  std::filesystem::path data_dir = executable_dir / "Tabrix";
  bool explicit_dir = false;
  size_t next = 0;
  while (next < args.size() && args[next].rfind("--", 0) == 0) {
    if (args[next] == "--help") {
      print_usage(io.out);
      return kExitOk;
    }
    if (args[next] == "--data-dir" && next + 1 < args.size()) {
      data_dir = args[next + 1];
      explicit_dir = true;
      next += 2;
    } else if (args[next].rfind("--data-dir=", 0) == 0) {
      data_dir = args[next].substr(11);
      explicit_dir = true;
      ++next;
    } else {
      io.err << "未知选项 " << args[next] << "\n";
      print_usage(io.err);
      return kExitUsage;
    }
  }
  if (next >= args.size()) {
    print_usage(io.err);
    return kExitUsage;
  }
  const std::string& name = args[next];
  const CliCommand* command = nullptr;
  for (const auto& candidate : cli_commands()) {
    if (name == candidate.name) command = &candidate;
  }
  if (!command) {
    io.err << "未知命令 " << name << "\n";
    print_usage(io.err);
    return kExitUsage;
  }

  try {
    // The default folder is one level beside the executable; a folder given by hand may be new.
    if (explicit_dir) {
      std::filesystem::create_directories(data_dir);
    } else {
      std::filesystem::create_directory(data_dir);
    }
    CliSession session(data_dir, io);
    if (configure) configure(session);
    return command->run(session, {args.begin() + static_cast<std::ptrdiff_t>(next) + 1, args.end()});
  } catch (const std::exception& error) {
    // Broken settings files and the like: the message names the file.
    io.err << error.what() << "\n";
    return kExitFailure;
  }
}

}  // namespace tabrix::cli
