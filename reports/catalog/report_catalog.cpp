#include "reports/catalog/report_catalog.h"

namespace tabrix::reports {

std::vector<store::SchemaGroup> report_schema_groups() { return {}; }

std::unique_ptr<store::DatabaseManager> open_report_database(const std::filesystem::path& path) {
  return std::make_unique<store::DatabaseManager>(path, report_schema_groups());
}

ReportServices create_report_services(api::ApiClient& /*client*/, store::DatabaseManager& /*database*/) {
  return ReportServices{};
}

}  // namespace tabrix::reports
