/*
 * Builds the short usage text shown after a wrong command line and the full help page, both from
 * one CommandHelp and the same usage line.
 */
#include "cli/command_help.h"

#include <algorithm>
#include <ostream>
#include <vector>

#include "cli/report_cli_support.h"

namespace tabrix::cli {

namespace {
constexpr OptionHelp kHelpOption{"-h, --help", "显示本说明"};

std::string usage_line(const CommandHelp& help) {
  std::string line = "用法: tabrix-cli " + std::string(help.command);
  if (!help.usage.empty()) line += " " + std::string(help.usage);
  return line;
}
}  // namespace

std::string usage_text(const CommandHelp& help) {
  return usage_line(help) + "\n详细说明: tabrix-cli " + std::string(help.command) + " --help";
}

void print_help(std::ostream& out, const CommandHelp& help) {
  out << usage_line(help) << "\n\n" << help.about << "\n";
  // Copied so that the shared help entry can be appended and counts towards the column width.
  std::vector<OptionHelp> options(help.options.begin(), help.options.end());
  options.push_back(kHelpOption);
  std::size_t width = 0;
  for (const auto& option : options) width = std::max(width, display_width(option.name));
  out << "\n选项:\n";
  for (const auto& option : options) {
    // The longest name gets exactly two spaces and shorter ones more. The subtraction cannot wrap
    // below zero because width is the maximum over these same names.
    out << "  " << option.name << std::string(width - display_width(option.name) + 2, ' ') << option.meaning << "\n";
  }
  if (!help.note.empty()) out << "\n" << help.note << "\n";
}

bool wants_help(std::span<const std::string> args) {
  return std::any_of(args.begin(), args.end(), [](const std::string& arg) { return arg == "--help" || arg == "-h"; });
}

}  // namespace tabrix::cli
