// Both exports of a few stored lines, byte for byte against files written by hand: GB 18030,
// CR LF, minimal quoting, amounts as stored (12.0, 0) on the lines, formatted in the statistics.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "payment_db_fixture.h"
#include "reports/payments/payment_flow_data_service.h"
#include "reports/payments/payment_statistics_data_service.h"
#include "test_paths.h"

namespace tabrix::reports::payments {
namespace {

using testing::PaymentDatabaseTest;

// Binary mode prevents newline translation, which would hide a wrong line ending from the
// comparison.
std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::filesystem::path fixture(const char* name) {
  return tabrix::testing::source_dir() / "tests/reports/payments/fixtures" / name;
}

// The lines are stored directly through tables_, so no download takes part. Each export is then
// compared as a whole, which makes any change of column order, quoting or number format fail here.
TEST_F(PaymentDatabaseTest, ExportsMatchTheHandWrittenFiles) {
  // The first day covers the awkward values: a remark with quotes and a comma that needs quoting,
  // a null fee beside a fee given as text, whole-number amounts beside "7.50", a null id, and a
  // second line without the remark and define2 keys.
  tables_->upsert_payment_flow_daily_records(
      "S1", "一店", "2024-05-01",
      {Json{{"id", "A1"}, {"seqCmp", 1}, {"posid", "01"}, {"salesNo", "XS1"}, {"salesTypeName", "销售"},
            {"salesType", "1"}, {"createdTime", "2024-05-01 09:00:00"}, {"payDate", "2024-05-01 09:00:01"},
            {"payAmt", 12}, {"payActAmt", 12}, {"processingFee", nullptr}, {"payName", "现金"}, {"define1", "现金"},
            {"changeFlag", 1}, {"allowPoint", 1}, {"payTransId", ""}, {"cashierName", "收银员张敏"},
            {"remark", "找零 \"5\" 元, 已核"}, {"define2", ""}},
       Json{{"id", nullptr}, {"seqCmp", 2}, {"posid", "02"}, {"salesNo", "XS2"}, {"salesTypeName", "销售"},
            {"salesType", "1"}, {"createdTime", "2024-05-01 10:30:00"}, {"payDate", "2024-05-01 10:30:00"},
            {"payAmt", "7.50"}, {"payActAmt", "7.50"}, {"processingFee", "0.05"}, {"payName", "会员储值%卡"},
            {"define1", "储值卡"}, {"changeFlag", 0}, {"allowPoint", 0}, {"payTransId", "T9"},
            {"cashierName", "店长李强"}}});
  // The second day adds a return with negative amounts, a zero fee and no payDate key.
  tables_->upsert_payment_flow_daily_records(
      "S1", "一店", "2024-05-02",
      {Json{{"id", "A3"}, {"seqCmp", 1}, {"posid", "01"}, {"salesNo", "TH3"}, {"salesTypeName", "退货"},
            {"salesType", "2"}, {"createdTime", "2024-05-02 11:00:00"}, {"payAmt", -3.2}, {"payActAmt", -3.2},
            {"processingFee", 0}, {"payName", "银联_刷卡"}, {"define1", "银联"}, {"changeFlag", 0},
            {"allowPoint", 1}, {"payTransId", "T10"}, {"cashierName", "收银员张敏"}}});

  // This client is never logged in; the lines come from the local database.
  api::ApiClient offline;
  PaymentFlowDataService flow(offline, *db_);
  // Without a page size the one page holds all the lines.
  auto lines = flow.get_payment_flow_data("2024-05-01", "2024-05-02", "S1", {}, 1, std::nullopt).records;
  // The running number is set by the caller before the export, counting from 1.
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i].set("序号", std::to_string(i + 1));
  flow.export_to_csv(lines, dir_ / "lines.csv");
  EXPECT_EQ(read_bytes(dir_ / "lines.csv"), read_bytes(fixture("payment_flow_export.csv")));

  PaymentStatisticsDataService statistics(*db_);
  // The records end with the total row, so the exported file contains it as well.
  const auto rows = statistics.get_statistics_data("2024-05-01", "2024-05-02", {"S1"}, "daily", {}, 2).records;
  statistics.export_to_csv(rows, dir_ / "stats.csv");
  EXPECT_EQ(read_bytes(dir_ / "stats.csv"), read_bytes(fixture("payment_statistics_daily_export.csv")));

  // Nothing to export: no file at all.
  flow.export_to_csv({}, dir_ / "none.csv");
  // Both services get the same path, so the one check below covers them both.
  statistics.export_to_csv({}, dir_ / "none.csv");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "none.csv"));
}

}  // namespace
}  // namespace tabrix::reports::payments
