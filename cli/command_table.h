#pragma once
// The commands of tabrix-cli.
//
// Adding a command: write `int run_<name>(CliSession&, const std::vector<std::string>& args)` in
// its own file (cli/<name>_command.cpp), declare it below, write its CommandHelp
// (cli/command_help.h) and add one row to cli_commands() in command_table.cpp.
//
// Reports need nothing here: `tabrix-cli download <report> ...` and `tabrix-cli report <report> ...`
// find every report of the registry (reports/catalog/report_registry.h), with its options, its
// help and every output (cli/registered_reports.cpp); `--help` or `-h` among the arguments
// prints the help instead.
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/cli_session.h"
#include "cli/command_help.h"

namespace tabrix::cli {

using CommandHandler = int (*)(CliSession& session, const std::vector<std::string>& args);
// Prints the help that fits the arguments after the command (a command with subcommands picks one).
using HelpPrinter = void (*)(std::ostream& out, const std::vector<std::string>& args);

struct CliCommand {
  const char* name;
  const char* summary;  // one line in the list of commands
  CommandHandler run;
  // `--help` or `-h` after the command prints this instead of running it (null: the command
  // handles them itself).
  HelpPrinter help = nullptr;
};

const std::vector<CliCommand>& cli_commands();

int run_login(CliSession& session, const std::vector<std::string>& args);
int run_stores(CliSession& session, const std::vector<std::string>& args);
int run_download(CliSession& session, const std::vector<std::string>& args);
int run_report(CliSession& session, const std::vector<std::string>& args);
// The help of `download …` and `report …`: a report's own, or the list of reports.
void print_download_help(std::ostream& out, const std::vector<std::string>& args);
void print_report_help(std::ostream& out, const std::vector<std::string>& args);
int run_export(CliSession& session, const std::vector<std::string>& args);
// `download all`: every report's missing days in one go.
int run_download_all(CliSession& session, const std::vector<std::string>& args);

}  // namespace tabrix::cli
