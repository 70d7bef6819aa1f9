#pragma once
// What every tabrix-cli command shares: the data folder, the streams, the service settings,
// the saved credentials and a logged-in client.
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "app/credentials/config_manager.h"

namespace tabrix::cli {

struct CliIo {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  bool in_is_terminal = false;
  // Reads a password from the terminal without echo; only used when in_is_terminal.
  std::function<std::string(const std::string& prompt)> read_secret;
};

// Exit codes of every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the service or the data said no
inline constexpr int kExitUsage = 2;    // the command line was wrong
inline constexpr int kExitInterrupted = 130;  // Ctrl-C stopped a download (128 + SIGINT)

class CliSession {
 public:
  CliSession(std::filesystem::path data_dir, CliIo& io) : data_dir_(std::move(data_dir)), io_(io) {}

  const std::filesystem::path& data_dir() const { return data_dir_; }
  CliIo& io() { return io_; }

  // The one client of this run, on the settings of the data folder (ApiError when they are broken).
  api::ApiClient& client();
  app::ConfigManager& credentials();
  // Logs in with the saved credentials; false (with the message printed) when that fails.
  bool login_with_saved_credentials();

  // Test seam: how the client is made (e.g. with retry pauses that do not sleep).
  void set_client_factory(std::function<std::unique_ptr<api::ApiClient>(api::ServiceSettings)> factory) {
    client_factory_ = std::move(factory);
  }

 private:
  std::filesystem::path data_dir_;
  CliIo& io_;
  std::unique_ptr<api::ApiClient> client_;
  std::unique_ptr<app::ConfigManager> credentials_;
  std::function<std::unique_ptr<api::ApiClient>(api::ServiceSettings)> client_factory_;
};

// Splits "--name value" options from the arguments of a command; unknown options are errors.
struct ParsedOptions {
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::string> positional;
  std::string error;  // non-empty when the command line was wrong
  std::string value(const std::string& name) const;
  bool has(const std::string& name) const;
};
ParsedOptions parse_options(const std::vector<std::string>& args, const std::vector<std::string>& known_options);

}  // namespace tabrix::cli
