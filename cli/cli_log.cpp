/*
 * Sends one run's log lines to standard error when verbose, otherwise to a file in the data folder
 * that is appended to, for as long as the object lives.
 */
#include "cli/cli_log.h"

#include "common/log.h"
#include "store/local_time.h"

namespace tabrix::cli {

std::filesystem::path CliLogDestination::file_in(const std::filesystem::path& data_dir) {
  return data_dir / "logs" / "tabrix-cli.log";
}

CliLogDestination::CliLogDestination(const std::filesystem::path& data_dir, bool verbose,
                                     const std::vector<std::string>& args) {
  if (verbose) {
    set_log_output(stderr);
    return;
  }
  const std::filesystem::path path = file_in(data_dir);
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  // For a missing file file_size sets error and returns the largest value, so without !error the
  // first run would try to rename nothing.
  if (std::filesystem::file_size(path, error) > kRotateBytes && !error) {
    std::filesystem::rename(path, std::filesystem::path(path).concat(".1"), error);
  }
  file_ = std::fopen(path.c_str(), "a");
  // A folder that cannot take the file: the lines go to standard error rather than into the answer.
  set_log_output(file_ != nullptr ? file_ : stderr);
  std::string command = "tabrix-cli";
  for (const std::string& arg : args) command += " " + arg;
  log_line("[命令] " + store::local_iso_now() + " " + command);
}

CliLogDestination::~CliLogDestination() {
  // Detached first, so no line is written to a closed file.
  set_log_output(nullptr);
  if (file_ != nullptr) std::fclose(file_);
}

}  // namespace tabrix::cli
