// The category export: a fixture of report rows and the exact bytes the file must hold.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "reports/category/sales_data_service.h"
#include "reports/category/category_test_support.h"
#include "store/csv_writer.h"
#include "test_paths.h"

namespace tabrix::reports::category {
namespace {

std::filesystem::path fixture(const char* name) {
  return tabrix::testing::source_dir() / "tests/reports/category/fixtures" / name;
}
// Returns an empty string when the file cannot be opened.
std::string read_bytes(const std::filesystem::path& path) {
  // Binary mode keeps CR LF as two bytes on every platform, so the comparison covers line endings
  // and encoding alike.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
std::vector<store::ReportRow> fixture_rows() {
  std::vector<store::ReportRow> rows;
  for (const auto& object : Json::parse(read_bytes(fixture("export_rows.json")))) {
    store::ReportRow row;
    // Each value in the fixture must be a JSON string, because a bare number would make get throw.
    for (const auto& [heading, value] : object.items()) row.set(heading, value.get<std::string>());
    rows.push_back(std::move(row));
  }
  return rows;
}

TEST(CategoryCsvTest, WritesGb18030WithMinimalQuotingAndCrLf) {
  tabrix::testing::TempDir folder;
  const auto path = folder.path() / "销售分类统计.csv";
  SalesDataService::export_to_csv(fixture_rows(), path);
  EXPECT_EQ(read_bytes(path), read_bytes(fixture("export_expected.csv")));
}

TEST(CategoryCsvTest, AnUnwritablePathFailsAndLeavesNoFile) {
  tabrix::testing::TempDir folder;
  // The parent folder is never created, so the export has nowhere to write.
  const auto path = folder.path() / "missing-folder" / "out.csv";
  EXPECT_THROW(SalesDataService::export_to_csv(fixture_rows(), path), store::CsvWriteError);
  EXPECT_FALSE(std::filesystem::exists(path));
  // Here the target exists but is a directory. The emptiness check afterwards covers both
  // attempts: neither may leave a partial file or create the missing folder.
  EXPECT_THROW(SalesDataService::export_to_csv(fixture_rows(), folder.path()), store::CsvWriteError);
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace
}  // namespace tabrix::reports::category
