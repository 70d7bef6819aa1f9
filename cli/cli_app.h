#pragma once
// tabrix-cli without its process: global options, the command table, exit codes.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_session.h"

namespace tabrix::cli {

// args without the program name. executable_dir decides the default data folder
// (`Tabrix` beside the executable). configure lets tests adjust the session (e.g. retry pauses).
int run_cli(const std::vector<std::string>& args, CliIo& io, const std::filesystem::path& executable_dir,
            const std::function<void(CliSession&)>& configure = {});

}  // namespace tabrix::cli
