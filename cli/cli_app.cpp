/*
 * Turns a command line into one command's run and an exit code. Global options are read up to the
 * first word without a leading dash; that word names the command and the rest are its arguments.
 * Help and usage errors return early, before the data folder, log or session exist. Otherwise the
 * folder is made, the log opened and the session built, in that order, and the command runs inside
 * a try block that turns exceptions into a message and a failure code.
 */
#include "cli/cli_app.h"

#include <algorithm>
#include <ostream>

#include "cli/cli_log.h"
#include "cli/command_table.h"

#ifndef TABRIX_VERSION
// Used when the build defines no version of its own.
#define TABRIX_VERSION "dev"
#endif

namespace tabrix::cli {
namespace {

// The caller picks the stream: standard output when help was asked for, the error stream when the
// command line was wrong.
void print_usage(std::ostream& out) {
  out << "用法: tabrix-cli [--data-dir 目录] [--verbose] 命令 [参数]\n"
         "      tabrix-cli --help | --version\n"
         "\n"
         "Tabrix 命令行：登录、下载报表数据并输出报表，与桌面程序共用数据文件夹和账号。\n"
         "\n"
         "命令:\n";
  // help is not in the command table, so its length is the starting width. With a longest name of
  // 8, help gets 8 - 4 + 2 = 6 spaces and the summaries line up; the subtraction cannot go below
  // zero.
  std::size_t width = std::string_view("help").size();
  for (const auto& command : cli_commands()) width = std::max(width, std::string_view(command.name).size());
  for (const auto& command : cli_commands()) {
    out << "  " << command.name << std::string(width - std::string_view(command.name).size() + 2, ' ')
        << command.summary << "\n";
  }
  out << "  help" << std::string(width - 4 + 2, ' ') << "显示某个命令的说明：help 命令 [报表]\n"
      << "\n"
         "全局选项:\n"
         "  --data-dir 目录  使用另一个数据文件夹（默认为程序旁边的 Tabrix 文件夹）\n"
         "  --verbose        把诊断日志（SQL、接口请求）写到标准错误；默认写入 数据文件夹/logs/tabrix-cli.log\n"
         "  -h, --help       显示本说明\n"
         "  --version        显示版本\n"
         "\n"
         "每个命令的说明: tabrix-cli 命令 --help（例如 tabrix-cli report category --help）\n"
         "退出码: 0 成功；1 服务或数据拒绝；2 命令行有误；130 下载被 Ctrl-C 停止。\n";
}

const CliCommand* find_command(const std::string& name) {
  for (const auto& candidate : cli_commands()) {
    if (name == candidate.name) return &candidate;
  }
  return nullptr;
}

}  // namespace

int run_cli(const std::vector<std::string>& raw_args, CliIo& io, const std::filesystem::path& executable_dir,
            const std::function<void(CliSession&)>& configure) {
  std::vector<std::string> args = raw_args;
  // --verbose may stand anywhere: it only decides where the diagnostic lines go.
  const bool verbose = std::erase(args, "--verbose") > 0;
  std::filesystem::path data_dir = executable_dir / "Tabrix";
  bool explicit_dir = false;
  size_t next = 0;
  while (next < args.size() && args[next].starts_with("-")) {
    if (args[next] == "--help" || args[next] == "-h") {
      print_usage(io.out);
      return kExitOk;
    }
    if (args[next] == "--version") {
      io.out << "tabrix-cli " << TABRIX_VERSION << "\n";
      return kExitOk;
    }
    // As the last word, --data-dir has no value to take and ends up as an unknown option.
    if (args[next] == "--data-dir" && next + 1 < args.size()) {
      data_dir = args[next + 1];
      explicit_dir = true;
      next += 2;
    } else if (args[next].starts_with("--data-dir=")) {
      // 11 is the length of "--data-dir=".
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
  std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(next) + 1, args.end());
  std::string name = args[next];
  // `help COMMAND …` is `COMMAND … --help`.
  if (name == "help") {
    if (rest.empty()) {
      print_usage(io.out);
      return kExitOk;
    }
    // For example, `help report category` becomes the command report with the arguments category
    // and --help.
    name = rest.front();
    rest.erase(rest.begin());
    rest.emplace_back("--help");
  }
  const CliCommand* command = find_command(name);
  if (!command) {
    io.err << "未知命令 " << name << "\n";
    print_usage(io.err);
    return kExitUsage;
  }
  // A command without a help function goes on to run and receives --help among its arguments.
  if (command->help != nullptr && wants_help(rest)) {
    command->help(io.out, rest);
    return kExitOk;
  }

  try {
    // The default folder is one level beside the executable; a folder given by hand may be new.
    if (explicit_dir) {
      std::filesystem::create_directories(data_dir);
    } else {
      // Creates the last level only: if the executable's folder does not exist, this throws and
      // the run ends with the failure code.
      std::filesystem::create_directory(data_dir);
    }
    // Declared before the session, so it is destroyed after it and lines logged while the session
    // closes still have a destination.
    const CliLogDestination log(data_dir, verbose, raw_args);
    CliSession session(data_dir, io);
    if (configure) configure(session);
    return command->run(session, rest);
  } catch (const std::exception& error) {
    // Broken settings files and the like: the message names the file.
    io.err << error.what() << "\n";
    return kExitFailure;
  }
}

}  // namespace tabrix::cli
