/*
 * Sets up what the desktop run needs, in order of dependency. The data folder is created and
 * probed first, since the settings, the database and the credentials file are all opened by a path
 * in it. The client and the database follow, because the report services are built from both. A
 * throw at any step destroys the parts already built, and the caller gets no half-filled object.
 */
#include "app/gui/desktop_startup.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

#include "api/api_client.h"
#include "app/credentials/config_manager.h"
#include "reports/catalog/report_catalog.h"
#include "store/database_manager.h"

namespace tabrix::gui {

namespace {
void ensure_writable_folder(const std::filesystem::path& folder) {
  // With an error code these calls do not throw; a folder that cannot be examined counts as
  // missing, and the create call then supplies the reason.
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    std::filesystem::create_directory(folder, error);  // one level: the executable's folder exists
    if (error) throw std::runtime_error("无法创建数据目录 " + folder.string() + ": " + error.message());
  }
  // Probe with a real file: permission bits alone do not tell (root, ACLs, read-only mounts).
  const std::filesystem::path probe = folder / ".write_probe";
  {
    std::ofstream file(probe, std::ios::trunc);
    if (!file) throw std::runtime_error("数据目录不可写: " + folder.string());
  }
  // The inner block has closed the probe by now, as Windows needs before a delete; the result of
  // the removal is not looked at.
  std::filesystem::remove(probe, error);
}
}  // namespace

// Defined here, where the held types are complete; unique_ptr cannot delete the types the header
// merely forward-declares.
DesktopParts::DesktopParts() = default;
DesktopParts::~DesktopParts() = default;

std::filesystem::path data_folder_for(const std::filesystem::path& executable_dir) {
  return executable_dir / "Tabrix";
}

std::unique_ptr<DesktopParts> prepare_desktop(const std::filesystem::path& executable_dir) {
  auto parts = std::make_unique<DesktopParts>();
  parts->data_dir = data_folder_for(executable_dir);
  ensure_writable_folder(parts->data_dir);
  parts->api_client = std::make_unique<api::ApiClient>(api::ServiceSettings::load(parts->data_dir));
  parts->database = reports::open_report_database(parts->data_dir / reports::kReportDatabaseFileName);
  parts->report_services = std::make_unique<reports::ReportServices>(
      reports::create_report_services(*parts->api_client, *parts->database));
  parts->config_manager = std::make_unique<app::ConfigManager>(parts->data_dir / "user_config.json");
  return parts;
}

}  // namespace tabrix::gui
