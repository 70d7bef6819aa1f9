#pragma once
// Start-up of the desktop tool: the data folder "Tabrix" beside the
// executable, the one ApiClient, the saved-credentials store. Everything here
// lives for the whole run.
#include <filesystem>
#include <memory>
#include <string>

namespace tabrix::api {
class ApiClient;
}
namespace tabrix::app {
class ConfigManager;
}
namespace tabrix::store {
class DatabaseManager;
}
namespace tabrix::reports {
struct ReportServices;
}

namespace tabrix::gui {

struct DesktopParts {
  DesktopParts();
  ~DesktopParts();
  DesktopParts(const DesktopParts&) = delete;
  DesktopParts& operator=(const DesktopParts&) = delete;

  std::filesystem::path data_dir;
  std::unique_ptr<api::ApiClient> api_client;
  std::unique_ptr<store::DatabaseManager> database;
  std::unique_ptr<reports::ReportServices> report_services;
  std::unique_ptr<app::ConfigManager> config_manager;
};

// Creates the data folder (one level) when missing and opens what the run
// needs. Throws std::exception with the reason when the folder cannot be
// created or written, the settings are broken, or the database cannot be
// opened; start-up then ends without a window.
std::unique_ptr<DesktopParts> prepare_desktop(const std::filesystem::path& executable_dir);

// The data folder beside the executable.
std::filesystem::path data_folder_for(const std::filesystem::path& executable_dir);

}  // namespace tabrix::gui
