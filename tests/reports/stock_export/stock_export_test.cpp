// The merged stock export against the stand-in: the file's bytes against the stores' raw stock,
// failing stores, stops and files that cannot be written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "api/fake_transport.h"
#include "reports/stock_export/stock_export.h"
#include "standin/calendar.h"
#include "standin/standin_server.h"
#include "stock_oracle.h"
#include "stock_standin.h"
#include "store/csv_writer.h"
#include "store/temp_dir.h"

namespace tabrix::reports::stock_export {
namespace {

namespace fs = std::filesystem;
using testing::expected_heading_line;
using testing::expected_lines;
using testing::records_with_number_text;

// Binary mode keeps the byte order mark and the \r\n line ends as they are on disk. A file that
// cannot be opened reads as an empty string.
std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> folder_entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

class StockExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::start_stock_standin(standin));
    client = testing::standin_client(standin);
    client->login(standin::kHeadUser, standin::kHeadPassword);
  }

  StoreToExport store(int index) {
    const auto& record = standin.merchant().stores()[static_cast<std::size_t>(index)];
    return {record.id, record.name};
  }
  // The flag asks for all stores, so the empty list of picks plays no part.
  std::vector<StoreToExport> all_stores() {
    return stores_to_export(client->auth(), client->fetch_store_list(), true, {});
  }
  std::string raw_lines(const StoreToExport& shop, bool with_zero) {
    return expected_lines(records_with_number_text(standin.stock_records_text(shop.id, with_zero)));
  }
  // Counts attempts, so a page that is tried three times counts 3.
  std::size_t requests_for(const std::string& store_id, int page) {
    std::size_t count = 0;
    for (const auto& request : standin.requests_to(kStockPath))
      count += request.param("storeIds") == store_id && request.param("page") == std::to_string(page) ? 1 : 0;
    return count;
  }

  standin::StandinServer standin;
  std::unique_ptr<api::ApiClient> client;
  tabrix::testing::TempDir folder;
};

TEST_F(StockExportTest, TheFileHoldsEveryStoresRawStockWithZeroRowsOnAndOff) {
  const auto stores = all_stores();
  ASSERT_EQ(stores.size(), 13u);
  for (const bool with_zero : {false, true}) {
    SCOPED_TRACE(with_zero);
    const fs::path file = folder.path() / (with_zero ? "with_zero.csv" : "without_zero.csv");
    StockExportOptions options;
    options.exclude_zero_stock = !with_zero;
    const StockExportResult result = export_stock_csv(*client, stores, file, options);
    EXPECT_TRUE(result.errors.empty());
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(result.stores, 13);

    // One heading for the whole file, then the lines of the stores in the order the stores were
    // passed in.
    std::string expected = expected_heading_line();
    for (const auto& shop : stores) expected += raw_lines(shop, with_zero);
    const std::string written = file_bytes(file);
    // Comparing the sizes first and then using a plain == keeps a failure readable; EXPECT_EQ on
    // the strings would print both files.
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
    // The heading ends in a line break too but does not count as a line written, hence the 1 taken
    // off.
    EXPECT_EQ(result.lines_written, std::count(expected.begin(), expected.end(), '\n') - 1);
  }
  // The forms the stand-in plants reached the file as written.
  const std::string written = file_bytes(folder.path() / "with_zero.csv");
  EXPECT_THAT(written, ::testing::HasSubstr(",98765432109876"));
  EXPECT_THAT(written, ::testing::HasSubstr(R"(,"100g,""礼盒""",)"));
  EXPECT_THAT(written, ::testing::Not(::testing::HasSubstr("合计")));
  for (const auto& request : standin.requests_to(kStockPath)) EXPECT_EQ(request.param("limit"), "1000");
}

TEST_F(StockExportTest, FailingStoresAreListedAndKeepOnlyWhatArrivedBeforeTheFailure) {
  const StoreToExport paged = store(3), expired = store(4), empty = store(5), healthy = store(6);
  // Each fault is tied to one store by storeIds, so a single export meets all the outcomes: the
  // first store fails on page 2, the second is refused outright, the third has an empty list and
  // the fourth is left alone.
  standin.add_fault(kStockPath, {.kind = standin::FaultKind::FailingPage, .page = 2, .when = {{"storeIds", paged.id}}});
  standin.add_fault(kStockPath, {.kind = standin::FaultKind::BusinessError, .code = 401, .msg = "登录已过期，请重新登录",
                                 .when = {{"storeIds", expired.id}}});
  standin.add_fault(kStockPath, {.kind = standin::FaultKind::EmptyList, .when = {{"storeIds", empty.id}}});

  std::vector<std::string> progress;
  StockExportOptions options;
  options.progress = [&](const std::string& text) { progress.push_back(text); };
  const fs::path file = folder.path() / "stock.csv";
  const auto result = export_stock_csv(*client, {paged, expired, empty, healthy}, file, options);

  // Errors follow the order of the stores, each as the store's name and the text of the failure. A
  // store that failed does not keep the later ones from being read.
  EXPECT_EQ(result.errors, (std::vector<std::string>{paged.name + ": 获取门店库存失败: 服务内部出错（HTTP 500）",
                                                     expired.name + ": 登录已过期，请重新登录"}));
  // The big store's first page stays; the expired store is no empty store: it has an error
  // and no lines; the store without stock has neither.
  const auto paged_records = records_with_number_text(standin.stock_records_text(paged.id, false));
  // More than 2000 records at 1000 a page make at least three pages, so there is a page 3 that
  // must not be asked for once page 2 has failed.
  ASSERT_GT(paged_records.size(), 2000u);
  const std::vector<testing::Fields> first_page(paged_records.begin(), paged_records.begin() + 1000);
  EXPECT_TRUE(file_bytes(file) == expected_heading_line() + expected_lines(first_page) + raw_lines(healthy, false));
  EXPECT_EQ(requests_for(paged.id, 2), 3u) << "the failing page is retried twice";
  EXPECT_EQ(requests_for(paged.id, 3), 0u);
  EXPECT_EQ(requests_for(expired.id, 1), 3u);
  // An empty list is a valid answer, so it is not retried.
  EXPECT_EQ(requests_for(empty.id, 1), 1u);
  // The number of pages is unknown until the first answer, so page 1 is announced as 1/1 and page
  // 2 as 2/3. Page 2 is announced once although it is tried three times.
  EXPECT_EQ(std::count(progress.begin(), progress.end(), "正在查询 " + paged.name + " 第 1/1 页…"), 1);
  EXPECT_EQ(std::count(progress.begin(), progress.end(), "正在查询 " + paged.name + " 第 2/3 页…"), 1);
  EXPECT_EQ(std::count(progress.begin(), progress.end(), "正在查询 " + empty.name + " 第 1/1 页…"), 1);
}

TEST_F(StockExportTest, ACountOfPagesIsTakenFromTheTotalWhenTheAnswerGivesNone) {
  const StoreToExport big = store(3);
  // The number of pages now has to be worked out: more than 2000 records at 1000 a page round up
  // to 3, and page 3 is asked for.
  standin.set_paging_style(kStockPath, standin::PagingStyle::TotalOnly);
  const fs::path file = folder.path() / "stock.csv";
  export_stock_csv(*client, {big}, file, {});
  EXPECT_TRUE(file_bytes(file) == expected_heading_line() + raw_lines(big, false));
  EXPECT_EQ(requests_for(big.id, 3), 1u);

  // Neither a count of pages nor a total: one page is all there is.
  standin.set_paging_style(kStockPath, standin::PagingStyle::Neither);
  export_stock_csv(*client, {big}, file, {});
  EXPECT_EQ(requests_for(big.id, 2), 1u);
}

TEST_F(StockExportTest, AStoppedOrUnwritableExportLeavesNoFile) {
  int pages = 0;
  StockExportOptions options;
  options.progress = [&](const std::string&) { ++pages; };
  // pages grows with each progress report, so the export is told to stop from the second report
  // on, when work is already under way.
  options.stop_requested = [&] { return pages >= 2; };
  const fs::path file = folder.path() / "stock.csv";
  const auto stopped = export_stock_csv(*client, {store(1), store(3)}, file, options);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_TRUE(folder_entries(folder.path()).empty()) << "neither the file nor a temporary file";

  // An existing file stays as it was.
  std::ofstream(file) << "old";
  // pages keeps its value from the export above, so this one is told to stop the first time it
  // asks.
  export_stock_csv(*client, {store(1), store(3)}, file, options);
  EXPECT_EQ(file_bytes(file), "old");
  EXPECT_EQ(folder_entries(folder.path()).size(), 1u);

  // A file that cannot be created ends the export with an exception, unlike the failure of a
  // store, which is listed in the result.
  EXPECT_THROW(export_stock_csv(*client, {store(1)}, folder.path() / "missing" / "stock.csv", {}), store::CsvWriteError);
}

TEST(StockExportStores, FollowTheChoiceOfTheAccount) {
  api::AuthContext head = api::testing::head_store_context();
  api::AuthContext branch = head;
  branch.store_type = "1";
  api::AuthContext unnamed = branch;
  unnamed.store_name.clear();
  const std::vector<api::StoreRecord> listed = {
      Json{{"id", "A"}, {"storeName", "甲店"}}, Json{{"id", ""}, {"storeName", "无号店"}},
      Json{{"id", 7}, {"storeName", "乙店"}}, Json{{"id", "C"}, {"storeName", "丙店"}}};
  // account is a reference, so the contexts above must live as long as the cases.
  struct Case {
    const char* name;
    const api::AuthContext& account;
    std::vector<api::StoreRecord> listed;
    bool all;
    std::vector<std::string> picked;
    std::vector<StoreToExport> expected;
  };
  const std::vector<StoreToExport> own = {{"S1", "总店"}};
  // Picks count for a head account with a loaded list; a branch account gets its own store
  // whatever is listed or picked. A record with an empty id is left out, and the number 7 becomes
  // "7". Picking just unknown stores gives an empty list, whereas picking nothing falls back to
  // the account's own store.
  const Case cases[] = {
      {"all stores with an id", head, listed, true, {}, {{"A", "甲店"}, {"7", "乙店"}, {"C", "丙店"}}},
      {"picked, in picked order", head, listed, false, {"C", "X", "A"}, {{"C", "丙店"}, {"A", "甲店"}}},
      {"picked, none listed", head, listed, false, {"X"}, {}},
      {"nothing picked", head, listed, false, {}, own},
      {"list not loaded", head, {}, true, {}, own},
      {"branch account", branch, listed, true, {"A"}, own},
      {"branch without a name", unnamed, {}, false, {}, {{"S1", "当前店铺"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(stores_to_export(c.account, c.listed, c.all, c.picked), c.expected) << c.name;
}

TEST(StockExportFile, IsNamedByItsStartTime) {
  // tm counts years from 1900 and months from 0, so 124 and 4 mean May 2024. A tm_isdst of -1 lets
  // mktime work out whether daylight saving applies.
  std::tm local{};
  local.tm_year = 2024 - 1900;
  local.tm_mon = 4;
  local.tm_mday = 3;
  local.tm_hour = 9;
  local.tm_min = 5;
  local.tm_sec = 7;
  local.tm_isdst = -1;
  const auto when = std::chrono::system_clock::from_time_t(std::mktime(&local));
  EXPECT_EQ(merged_stock_file_name(when), "门店商品库存_合并_20240503_090507.csv");
}

// Two pages of a small store, and the exact bytes they make.
TEST(StockExportFile, WritesTheFixtureBytes) {
  // The pages hold a comma, quotes, nulls, missing fields, padded text and numbers too long for a
  // double. The last record is a row of totals, its itemCode 合计 with blanks around it, and is left
  // out, so four records make three lines.
  const std::string pages[] = {
      R"({"code":0,"total":3,"pages":2,"records":[
        {"sortNo":1,"storeName":"西湖店","itemCode":6901234567890,"selfNum":"A1","itemName":"可乐, 大瓶",
         "qty":12.0,"costAmt":3.3333333333333333333,"initStock":10,"reQty":null,"vendorName":" 鲜丰 ","productionDate":null},
        {"sortNo":2,"storeName":"西湖店","itemCode":"2100007","itemName":"苹果 \"红富士\"","qty":0.125,
         "selfNum":12345678901234567890123}]})",
      R"({"code":0,"total":3,"pages":2,"records":[
        {"sortNo":3,"storeName":"西湖店","itemCode":"X3","qty":-2},
        {"sortNo":null,"itemCode":" 合计 ","qty":10.125}]})",
  };
  api::testing::ScriptedClient scripted([&](const api::HttpRequest& request) {
    // The & on both sides keeps page=2 from matching page=20, and depends on another parameter
    // following page in the query.
    return api::HttpResponse{200, pages[request.url.find("&page=2&") != std::string::npos ? 1 : 0]};
  });
  scripted.client->install_context(api::testing::head_store_context());
  tabrix::testing::TempDir folder;
  const auto result = export_stock_csv(*scripted.client, {{"S1", "西湖店"}}, folder.path() / "f.csv", {});
  EXPECT_EQ(result.lines_written, 3);
  // A line has 25 columns. The first record is filled up to 库存总成本, the 13th, which leaves 12
  // blanks of one comma each. The other two end at 数量, the 12th, and need 13 commas.
  const std::string blanks(12, ',');
  EXPECT_EQ(file_bytes(folder.path() / "f.csv"),
            "\xEF\xBB\xBF序号,店铺名称,商品编号,货号,商品名称,规格,单位,商品类别,品牌,供应商,初始库存,数量,库存总成本,在途数量,"
            "在途总成本,寄存数量,寄存总成本,进货价,总成本,批发价,会员价,配货价,零售价,零售总金额,生产日期\r\n"
            "1,西湖店,6901234567890,A1,\"可乐, 大瓶\",,,,,鲜丰,10,12.0,3.3333333333333333333" + blanks + "\r\n"
            "2,西湖店,2100007,12345678901234567890123,\"苹果 \"\"红富士\"\"\",,,,,,,0.125" + std::string(13, ',') + "\r\n"
            "3,西湖店,X3,,,,,,,,,-2" + std::string(13, ',') + "\r\n");
}

// A total near the largest whole number still means "more pages": the store is read until a
// page comes back empty.
TEST(StockExportFile, AVastTotalReadsOnUntilAnEmptyPage) {
  std::vector<std::string> pages_asked;
  api::testing::ScriptedClient scripted([&](const api::HttpRequest& request) {
    const bool first = request.url.find("&page=1&") != std::string::npos;
    pages_asked.push_back(first ? "1" : request.url.find("&page=2&") != std::string::npos ? "2" : "later");
    // This answer ends the reading: it has no records, and the test expects no request after it.
    if (pages_asked.back() == "later") return api::HttpResponse{200, R"({"code":0,"records":[]})"};
    // The total is 2^63 - 1, written as a string. Rounding up to whole pages by adding to it
    // before dividing would overflow a signed 64-bit number, and the count of pages would be lost.
    return api::HttpResponse{200, std::string(R"({"code":0,"total":"9223372036854775807","size":2,"records":[{"itemCode":")") +
                                      (first ? "A1" : "A2") + R"("}]})"};
  });
  scripted.client->install_context(api::testing::head_store_context());
  tabrix::testing::TempDir folder;
  const auto result = export_stock_csv(*scripted.client, {{"S1", "西湖店"}}, folder.path() / "f.csv", {});
  EXPECT_EQ(result.lines_written, 2);
  // Running out of records before the total is reached is not an error of the store.
  EXPECT_TRUE(result.errors.empty());
  EXPECT_EQ(pages_asked, (std::vector<std::string>{"1", "2", "later"}));
}

}  // namespace
}  // namespace tabrix::reports::stock_export
