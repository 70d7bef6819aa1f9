#pragma once
// Where tabrix-cli's diagnostic lines ([SQL查询], [请求分类数据], …) go for one run: standard
// error with --verbose; otherwise appended to logs/tabrix-cli.log in the data folder, so that
// standard output holds only the command's own answer.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace tabrix::cli {

class CliLogDestination {
 public:
  // The file is started anew (the old one kept as tabrix-cli.log.1) once it has grown past this.
  static constexpr std::uintmax_t kRotateBytes = 8 * 1024 * 1024;

  CliLogDestination(const std::filesystem::path& data_dir, bool verbose, const std::vector<std::string>& args);
  ~CliLogDestination();  // the log goes back to standard output
  CliLogDestination(const CliLogDestination&) = delete;
  CliLogDestination& operator=(const CliLogDestination&) = delete;

  static std::filesystem::path file_in(const std::filesystem::path& data_dir);

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace tabrix::cli
