// Every report's daily download against every way the service can fail: the text the user
// gets, the attempts the retry rule allows, no marker and nothing stored for a failed day,
// and the next run (the service healthy again) fetching and marking that day. Each report
// has one stand-in; each fault has a day of its own; retry pauses never wait and the
// client's time-out is cut short through its transport.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "reports/stock_export/stock_export.h"
#include "standin/calendar.h"
#include "standin/merchant.h"
#include "standin/standin_server.h"
#include "store/temp_dir.h"
#include "catalog/report_download.h"

namespace tabrix::reports {
namespace {

using standin::Fault;
using testing::ReportDownload;
using standin::FaultKind;

struct ReportCase {
  const char* label;  // the job's name in the bulk download
  const char* path;
  const char* marker_table;
  std::string failure_prefix, non_json_text, default_error;
  bool pages = true;  // a day's answer can run over several pages
};

const std::vector<ReportCase>& report_cases() {
  static const std::vector<ReportCase> cases = {
      {"销售分类统计", standin::kCategoryPath, "sales_daily_downloads", "获取销售分类数据失败",
       "销售数据接口返回非JSON格式，请稍后重试。", "销售数据接口返回错误。"},
      {"商品销售统计", standin::kItemSummaryPath, "item_sales_daily_downloads", "获取商品销售数据失败",
       "商品销售数据接口返回非JSON格式，请稍后重试。", "商品销售数据接口返回错误。"},
      {"销售单明细", standin::kSalesDetailPath, "sales_order_detail_downloads", "获取销售单明细失败",
       "销售单明细接口返回非JSON格式，请稍后重试。", "销售单明细接口返回错误。"},
      {"销售单列表", standin::kSalesListPath, "sales_list_downloads", "获取销售单列表失败",
       "销售单列表接口返回非JSON格式，请稍后重试。", "销售单列表接口返回错误。"},
      {"商品毛利统计", standin::kItemProfitPath, "profit_daily_downloads", "获取毛利明细失败",
       "毛利明细接口返回非JSON格式，请稍后重试。", "毛利明细接口返回错误。"},
      {"收银流水", standin::kPaymentFlowPath, "payment_flow_downloads", "获取收银流水失败",
       "收银流水接口返回非JSON格式，请稍后重试。", "收银流水接口返回错误。"},
      // One line per store and day: never more than one page.
      {"店铺毛利统计", standin::kStoreProfitPath, "store_profit_downloads", "获取店铺毛利统计失败",
       "店铺毛利统计接口返回非JSON格式，请稍后重试。", "店铺毛利统计接口返回错误。", false},
      {"供应商进货汇总", standin::kVendorPurchasePath, "vendor_purchase_downloads", "获取供应商进货汇总失败",
       "供应商进货汇总接口返回非JSON格式，请稍后重试。", "供应商进货汇总接口返回错误。"},
      {"商品货流统计", standin::kItemFlowPath, "item_flow_downloads", "获取商品货流统计失败",
       "商品货流统计接口返回非JSON格式，请稍后重试。", "商品货流统计接口返回错误。"},
  };
  return cases;
}

// What the user must read for a failed day: exactly the text, or (transport failures, whose
// wording is libcurl's) the text followed by the transport's own.
struct Expected {
  std::string text;
  bool prefix_only = false;
};

struct FaultCase {
  const char* name;
  Fault fault;
  int attempts;  // requests for the faulted page
  bool fails;
  std::function<Expected(const ReportCase&)> message = {};
  bool later_page = false;  // the fault hits page 2 of a day that has several
  // libcurl sends a request once more on a fresh connection when a kept-alive one dies
  // before any answer: the service may see more requests than the client makes attempts.
  bool resent_by_transport = false;
};

const char* const kBusinessMessage = "查询服务维护中";
const char* const kSuccessFalseMessage = "查询超时，请缩小查询范围";

std::vector<FaultCase> fault_cases() {
  auto transport = [](const char* detail) {
    return [detail](const ReportCase& r) { return Expected{r.failure_prefix + ": " + detail, std::string(detail).empty()}; };
  };
  // libcurl's own words follow the Chinese sentence in brackets.
  auto transport_sentence = [](const char* sentence) {
    return [sentence](const ReportCase& r) {
      return Expected{r.failure_prefix + ": " + sentence + "（", true};
    };
  };
  return {
      {"HTTP 503 once", {.kind = FaultKind::HttpError, .times = 1, .http_status = 503}, 2, false},
      {"HTTP 500 twice", {.kind = FaultKind::HttpError, .times = 2}, 3, false},
      {"HTTP 502 three times", {.kind = FaultKind::HttpError, .times = 3, .http_status = 502}, 3, true,
       transport("服务网关出错（HTTP 502）")},
      {"not JSON", {.kind = FaultKind::NotJson}, 1, true, [](const ReportCase& r) { return Expected{r.non_json_text}; }},
      {"JSON that is no object", {.kind = FaultKind::NotObject}, 3, true,
       [](const ReportCase& r) { return Expected{r.default_error}; }},
      {"code other than 0", {.kind = FaultKind::BusinessError, .code = 1, .msg = kBusinessMessage}, 3, true,
       [](const ReportCase&) { return Expected{kBusinessMessage}; }},
      {"success false", {.kind = FaultKind::SuccessFalse, .msg = kSuccessFalseMessage}, 3, true,
       [](const ReportCase&) { return Expected{kSuccessFalseMessage}; }},
      {"slower than the time-out", {.kind = FaultKind::Slow, .delay = std::chrono::milliseconds(1500)}, 3, true,
       transport_sentence("请求超时")},
      {"a failing later page", {.kind = FaultKind::FailingPage, .page = 2}, 3, true, transport("服务内部出错（HTTP 500）"), true},
      {"an expired token", {.kind = FaultKind::ExpiredToken}, 3, true, transport("登录已失效或未授权，请重新登录（HTTP 401）")},
      {"a connection reset", {.kind = FaultKind::ConnectionReset}, 3, true, transport_sentence("连接被重置"), false,
       true},
      {"a truncated body", {.kind = FaultKind::TruncatedBody}, 3, true, transport_sentence("数据未接收完整，连接提前断开")},
  };
}

// Every table's rows as texts, sorted: two equal snapshots hold the same data.
std::map<std::string, std::vector<std::string>> snapshot(store::DatabaseManager& db) {
  std::map<std::string, std::vector<std::string>> tables;
  for (const auto& table : db.query("SELECT name FROM sqlite_master WHERE type = 'table'")) {
    const std::string name = table["name"].as_text();
    auto& rows = tables[name];
    for (const auto& row : db.query("SELECT * FROM \"" + name + "\"")) {
      std::string text;
      for (const auto& value : row.values()) text += value.as_text() + "\x1f";
      rows.push_back(std::move(text));
    }
    std::sort(rows.begin(), rows.end());
  }
  return tables;
}

// Rows per table and stored day (tables without a day column: rows in all). The item profit
// service renames an item once a day was asked for, so a clean download is compared by counts.
std::map<std::string, long long> row_counts(store::DatabaseManager& db) {
  std::map<std::string, long long> counts;
  for (const auto& table : db.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence'")) {
    const std::string name = table["name"].as_text();
    const auto columns = db.table_columns(name);
    const bool by_day = std::find(columns.begin(), columns.end(), "download_date") != columns.end();
    const std::string sql = by_day ? "SELECT download_date AS day, COUNT(*) AS n FROM \"" + name + "\" GROUP BY download_date"
                                   : "SELECT '' AS day, COUNT(*) AS n FROM \"" + name + "\"";
    for (const auto& row : db.query(sql)) counts[name + " " + row["day"].as_text()] = row["n"].as_integer();
  }
  return counts;
}

// The text an own-store run that goes on after failing days ends with carries the first
// day's error after this mark.
std::string client_message(const std::string& error) {
  const std::string mark = "首个错误：";
  const auto found = error.find(mark);
  return found == std::string::npos ? error : error.substr(found + mark.size());
}

// Counts the failed expectations while it lives (a cell passes when it adds none).
class FailureCount : public ::testing::EmptyTestEventListener {
 public:
  FailureCount() { ::testing::UnitTest::GetInstance()->listeners().Append(this); }
  ~FailureCount() override { ::testing::UnitTest::GetInstance()->listeners().Release(this); }
  void OnTestPartResult(const ::testing::TestPartResult& result) override { failures += result.failed(); }
  int failures = 0;
};

bool is_first_page(const standin::RecordedRequest& request) {
  const std::string page = request.param("page");
  return page.empty() || page == "1";
}

class FaultMatrix : public ::testing::TestWithParam<ReportCase> {
 protected:
  void SetUp() override { ASSERT_GT(standin_.start(), 0); }
  void TearDown() override { standin_.stop(); }

  // Days the store sold on (a closed day is stored as nothing and some reports leave it
  // unmarked), one per cell; the failing later page gets a day with several purchase lines
  // too, so that every report's day spans at least two pages of one record.
  std::vector<std::string> cell_days(const std::string& store_id, const std::vector<FaultCase>& cells) {
    std::vector<std::string> trading, purchasing;
    for (int day = 1; day <= 31; ++day) {
      const std::string date = "2024-05-" + std::string(day < 10 ? "0" : "") + std::to_string(day);
      if (standin_.store_profit_records(store_id, date).empty()) continue;
      const bool purchases = standin_.vendor_purchase_records(store_id, date).size() >= 3 &&
                             standin_.item_flow_records(store_id, date, "CInReturn").size() >= 3;
      (purchases && purchasing.size() < 1 ? purchasing : trading).push_back(date);
    }
    std::vector<std::string> days;
    for (const auto& cell : cells) {
      auto& source = cell.later_page ? purchasing : trading;
      if (source.empty()) return {};
      days.push_back(source.front());
      source.erase(source.begin());
    }
    return days;
  }
  // Requests for the faulted page of the cell's run.
  int attempts(const FaultCase& cell) const {
    int count = 0;
    for (const auto& request : standin_.requests_to(GetParam().path)) {
      count += cell.later_page ? request.param("page") == "2" : is_first_page(request);
    }
    return count;
  }

  standin::StandinServer standin_;
  testing::TempDir folder_;
};

TEST_P(FaultMatrix, EveryFaultFailsTheDayCleanlyAndTheNextRunFetchesIt) {
  const ReportCase& report = GetParam();
  ReportDownload download(standin_, folder_ / "faults.sqlite", report.label);
  ASSERT_TRUE(download.has_job()) << report.label << " is no longer a bulk download job";

  const auto cells = fault_cases();
  const std::vector<std::string> days = cell_days(download.store_id(), cells);
  ASSERT_EQ(days.size(), cells.size()) << "too few trading days in the stand-in's May";
  std::vector<std::string> used_days;
  FailureCount failure_count;
  int passing = 0, applicable = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const FaultCase& cell = cells[i];
    if (cell.later_page && !report.pages) continue;
    SCOPED_TRACE(std::string(report.label) + " × " + cell.name);
    const int failures_before = failure_count.failures;
    ++applicable;
    const std::string& date = days[i];
    used_days.push_back(date);
    standin_.reset();
    // A service that pages by one record: the day has several pages.
    if (cell.later_page) standin_.set_page_size(report.path, 1);
    download.cap_time_out(cell.fault.kind == FaultKind::Slow ? std::chrono::milliseconds(300)
                                                             : std::chrono::milliseconds::max());
    standin_.add_fault(report.path, cell.fault);
    download.pauses().clear();
    const auto before = snapshot(download.database());

    const std::string error = download.run(date);
    if (cell.resent_by_transport) {
      EXPECT_GE(attempts(cell), cell.attempts);
    } else {
      EXPECT_EQ(attempts(cell), cell.attempts);
    }
    EXPECT_EQ(download.pauses().size(), static_cast<std::size_t>(cell.attempts - 1)) << "one pause before each retry";
    if (!cell.fails) {
      EXPECT_EQ(error, "");
      EXPECT_TRUE(download.marked(report.marker_table, date));
    } else {
      const Expected expected = cell.message(report);
      const std::string message = client_message(error);
      if (expected.prefix_only) {
        EXPECT_TRUE(message.starts_with(expected.text) && message.size() > expected.text.size()) << error;
      } else {
        EXPECT_EQ(message, expected.text) << error;
      }
      EXPECT_FALSE(download.marked(report.marker_table, date));
      EXPECT_EQ(snapshot(download.database()), before) << "nothing of the failed day stored";

      // The service healthy again: the next run fetches the day and marks it.
      standin_.clear_faults();
      standin_.clear_requests();
      download.cap_time_out(std::chrono::milliseconds::max());
      EXPECT_EQ(download.run(date), "");
      EXPECT_GT(standin_.requests_to(report.path).size(), 0u);
      EXPECT_TRUE(download.marked(report.marker_table, date));
    }
    passing += failure_count.failures == failures_before;
  }

  // Every day as a clean download of the same days stores it: nothing half-stored, nothing twice.
  standin_.reset();
  ReportDownload clean(standin_, folder_ / "clean.sqlite", report.label);
  for (const auto& date : used_days) EXPECT_EQ(clean.run(date), "") << date;
  EXPECT_EQ(row_counts(download.database()), row_counts(clean.database()));
  std::printf("[fault matrix] %s: %d of %d cells passing\n", report.label, passing, applicable);
}

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The stock export, straight from the service and never stored: for each fault one store of
// two fails, with the text and the attempts of the retry rule, and is listed as failed; the
// file is written whole (no temporary file left) with every row of the healthy store and the
// failing store's rows up to its failure; the next export, the service healthy again, holds all.
TEST(FaultMatrixStock, EveryFaultFailsTheStoreCleanlyAndTheNextExportHoldsIt) {
  standin::StandinServer standin;
  // One afternoon's stock on every export of the test.
  const std::int64_t afternoon = *standin::local_day_start_ms("2024-05-20") + 15LL * 3600 * 1000;
  standin.ledger().set_clock([afternoon] { return afternoon; });
  ASSERT_GT(standin.start(), 0);
  auto transport = std::make_unique<testing::CappedTimeOutTransport>();
  testing::CappedTimeOutTransport& capped = *transport;
  api::ApiClient client(api::ServiceSettings{standin.login_url(), standin::kDefaultClientCredential, {}},
                        std::move(transport));
  std::vector<std::chrono::milliseconds> pauses;
  client.set_pause_function([&](std::chrono::milliseconds pause) { pauses.push_back(pause); });
  client.login(standin::kHeadUser, standin::kHeadPassword);

  const ReportCase stock{"门店商品库存", standin::kStockPath, nullptr, "获取门店库存失败",
                         "库存接口返回非JSON格式，请稍后重试。", "库存接口返回错误。"};
  const auto& shops = standin.merchant().stores();
  ASSERT_GE(shops.size(), 2u);
  const stock_export::StoreToExport healthy{shops[0].id, shops[0].name}, failing{shops[1].id, shops[1].name};
  stock_export::StockExportOptions options;
  options.page_size = 5;  // several pages a store, so that a later page can fail
  testing::TempDir folder;
  const auto export_into = [&](const std::string& name, std::vector<stock_export::StoreToExport> stores) {
    const std::filesystem::path file = folder / name;
    stock_export::StockExportResult result = stock_export::export_stock_csv(client, stores, file, options);
    return std::make_pair(std::move(result), file_bytes(file));
  };
  const std::string whole = export_into("clean.csv", {healthy, failing}).second;
  const std::string healthy_only = export_into("healthy.csv", {healthy}).second;
  ASSERT_GT(whole.size(), healthy_only.size()) << "the failing store has stock";
  ASSERT_GT(std::count(whole.begin(), whole.end(), '\n') - std::count(healthy_only.begin(), healthy_only.end(), '\n'),
            options.page_size) << "the failing store has a second page";

  FailureCount failure_count;
  int passing = 0, cells = 0;
  int run = 0;
  for (const FaultCase& cell : fault_cases()) {
    SCOPED_TRACE(std::string("门店商品库存 × ") + cell.name);
    const int failures_before = failure_count.failures;
    ++cells;
    standin.clear_faults();
    standin.clear_requests();
    pauses.clear();
    Fault fault = cell.fault;
    fault.when = {{"storeIds", failing.id}};
    standin.add_fault(standin::kStockPath, fault);
    capped.cap = cell.fault.kind == FaultKind::Slow ? std::chrono::milliseconds(300) : std::chrono::milliseconds::max();

    const std::string name = "cell" + std::to_string(++run) + ".csv";
    const auto [result, bytes] = export_into(name, {healthy, failing});
    int attempts = 0;
    for (const auto& request : standin.requests_to(standin::kStockPath)) {
      attempts += request.param("storeIds") == failing.id && request.param("page") == (cell.later_page ? "2" : "1");
    }
    if (cell.resent_by_transport) {
      EXPECT_GE(attempts, cell.attempts);
    } else {
      EXPECT_EQ(attempts, cell.attempts);
    }
    EXPECT_EQ(pauses.size(), static_cast<std::size_t>(cell.attempts - 1)) << "one pause before each retry";
    if (!cell.fails) {
      EXPECT_TRUE(result.errors.empty());
      EXPECT_EQ(bytes, whole);
    } else {
      ASSERT_EQ(result.errors.size(), 1u);
      const Expected expected = cell.message(stock);
      const std::string listed = failing.name + ": " + expected.text;
      if (expected.prefix_only) {
        EXPECT_TRUE(result.errors[0].starts_with(listed) && result.errors[0].size() > listed.size()) << result.errors[0];
      } else {
        EXPECT_EQ(result.errors[0], listed);
      }
      // The healthy store whole, then the failing store's rows up to its failure.
      EXPECT_TRUE(whole.starts_with(bytes) && bytes.starts_with(healthy_only)) << bytes.size();
      EXPECT_EQ(bytes.size() > healthy_only.size(), cell.later_page);
    }
    // Only whole files in the folder: the exports so far, no temporary file of this one.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) names.push_back(entry.path().filename());
    EXPECT_EQ(names.size(), static_cast<std::size_t>(run) + 2) << ::testing::PrintToString(names);

    standin.clear_faults();
    capped.cap = std::chrono::milliseconds::max();
    const auto [again, again_bytes] = export_into(name, {healthy, failing});
    EXPECT_TRUE(again.errors.empty());
    EXPECT_EQ(again_bytes, whole);
    passing += failure_count.failures == failures_before;
  }
  std::printf("[fault matrix] %s: %d of %d cells passing\n", stock.label, passing, cells);
}

INSTANTIATE_TEST_SUITE_P(EveryReport, FaultMatrix, ::testing::ValuesIn(report_cases()),
                         [](const ::testing::TestParamInfo<ReportCase>& info) {
                           std::string name = info.param.path;
                           std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                           return name.substr(1);
                         });

}  // namespace
}  // namespace tabrix::reports
