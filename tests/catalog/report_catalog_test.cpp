#include "reports/catalog/report_catalog.h"

#include <gtest/gtest.h>

#include <set>

#include "store/temp_dir.h"

namespace tabrix::reports {
namespace {

TEST(ReportCatalog, OpensAndReopensTheReportDatabaseWithEveryGroup) {
  testing::TempDir dir;
  const auto path = dir / kReportDatabaseFileName;
  std::set<std::string> names;
  for (const auto& group : report_schema_groups()) EXPECT_TRUE(names.insert(group.name).second) << group.name;
  std::vector<store::DbRow> first_schema;
  {
    auto db = open_report_database(path);
    first_schema = db->query("SELECT type, name, sql FROM sqlite_master ORDER BY name");
  }
  auto again = open_report_database(path);  // a second opening changes nothing
  const auto second_schema = again->query("SELECT type, name, sql FROM sqlite_master ORDER BY name");
  ASSERT_EQ(first_schema.size(), second_schema.size());
  for (std::size_t i = 0; i < first_schema.size(); ++i) EXPECT_EQ(first_schema[i].values(), second_schema[i].values());
}

}  // namespace
}  // namespace tabrix::reports
