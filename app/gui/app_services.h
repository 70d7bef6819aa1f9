#pragma once
// What the login window hands to the main window and the screens: the one
// client, the one database, the report services, the data folder and the
// dialogs. All of it lives for the whole run and is owned by the start-up code.
#include <filesystem>

namespace tabrix::api {
class ApiClient;
}
namespace tabrix::store {
class DatabaseManager;
}
namespace tabrix::reports {
struct ReportServices;
}

namespace tabrix::gui {

class Dialogs;

struct AppServices {
  api::ApiClient& api_client;
  Dialogs& dialogs;
  std::filesystem::path data_dir;
  store::DatabaseManager* database = nullptr;          // absent in tests that need none
  reports::ReportServices* report_services = nullptr;  // one data service per report
};

}  // namespace tabrix::gui
