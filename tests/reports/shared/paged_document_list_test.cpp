// The paged document list on a small table of lines: filters, stores, range, paging and totals.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "reports/shared/paged_document_list.h"
#include "store/temp_dir.h"

namespace tabrix::reports {
namespace {

struct Line {
  const char* id;
  const char* store;
  const char* date;
  const char* time;
  const char* sales_no;
  const char* name;
  double amount;
};

// Two lines share time and sales number in every pair below: only the id tells them apart.
const Line kLines[] = {
    {"1", "A", "2024-05-01", "2024-05-01 09:00:00", "XS1", "100%现金", 0.1},
    {"2", "A", "2024-05-01", "2024-05-01 09:00:00", "XS1", "100x现金", 0.2},
    {"3", "A", "2024-05-02", "2024-05-02 10:00:00", "XS2", "储值_卡", 1.25},
    {"4", "A", "2024-05-02", "2024-05-02 10:00:00", "XS2", "储值a卡", 2.5},
    {"5", "B", "2024-05-02", "2024-05-02 11:00:00", "XS3", "a\\b", -3},
    {"6", "B", "2024-05-03", "2024-05-03 12:00:00", "XS4", "ab", 4},
    {"7", "C", "2024-05-02", "2024-05-02 12:00:00", "XS5", "现金", 5},
};

class PagedDocumentListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = std::make_unique<store::DatabaseManager>(dir_ / "lines.sqlite");
    // Dates and times are text in year-first form, so comparing them as text gives their order in
    // time.
    db_->execute_script(
        "CREATE TABLE lines (id TEXT, store_id TEXT, download_date TEXT, created_time TEXT, sales_no TEXT, "
        "pay_name TEXT, amount REAL)");
    for (const Line& line : kLines) {
      // Values are bound as parameters, so %, _ and the backslash are stored as they stand.
      db_->execute("INSERT INTO lines VALUES (?, ?, ?, ?, ?, ?, ?)",
                   {line.id, line.store, line.date, line.time, line.sales_no, line.name, line.amount});
    }
    DocumentListSpec spec;
    spec.table = "lines";
    // These are the columns a query may filter by; a filter on another column throws, even if the
    // table has it.
    spec.filters = {{"sales_no", FilterMatch::Equal}, {"pay_name", FilterMatch::Contains}};
    spec.order_by = {{"created_time", true}, {"sales_no", true}, {"id", true}};
    spec.total_columns = {"amount"};
    list_ = std::make_unique<PagedDocumentList>(*db_, spec);
  }

  DocumentListQuery all_stores() const {
    DocumentListQuery query;
    query.store_ids = {"A", "B"};
    query.start_date = "2024-05-01";
    query.end_date = "2024-05-03";
    return query;
  }

  // Keeps the order of the page, so comparing ids checks the sorting too.
  static std::vector<std::string> ids(const DocumentPage& page) {
    std::vector<std::string> out;
    for (const auto& row : page.records) out.push_back(row["id"].as_text());
    return out;
  }

  // Members are destroyed in reverse order: the list goes before the database it refers to, and
  // the database before the folder that holds its file.
  testing::TempDir dir_;
  std::unique_ptr<store::DatabaseManager> db_;
  std::unique_ptr<PagedDocumentList> list_;
};

TEST_F(PagedDocumentListTest, FiltersMatchWholeValuesOrLiteralTexts) {
  struct Case {
    const char* column;
    const char* value;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"pay_name", "%", {"1"}},             // not "anything"
      {"pay_name", "_", {"3"}},             // not "any one character"
      {"pay_name", "\\", {"5"}},            // the escape character itself
      {"pay_name", "0%现", {"1"}},
      {"pay_name", "现金", {"2", "1"}},
      {"pay_name", "", {"6", "5", "4", "3", "2", "1"}},  // empty: no filter
      {"sales_no", "XS2", {"4", "3"}},
      {"sales_no", "XS", {}},               // equal, not contains
  };
  for (const Case& c : cases) {
    auto query = all_stores();
    query.filters = {{c.column, c.value}};
    EXPECT_EQ(ids(list_->fetch_page(query)), c.ids) << c.column << " " << c.value;
  }
  auto query = all_stores();
  // store_id is a real column but not among the filters of the spec, so the query is refused and
  // the filter is not silently ignored.
  query.filters = {{"store_id", "A"}};
  EXPECT_THROW(list_->fetch_page(query), std::invalid_argument);
}

TEST_F(PagedDocumentListTest, PagesCoverEveryLineOnceAndTotalsCoverAllMatchingLines) {
  auto query = all_stores();
  // Six lines at two a page give three pages: 6 and 5, 4 and 3, 2 and 1.
  query.limit = 2;
  std::vector<std::string> seen;
  for (int page = 1; page <= 3; ++page) {
    query.page = page;
    const DocumentPage result = list_->fetch_page(query);
    EXPECT_EQ(result.total, 6);
    EXPECT_EQ(result.pages, 3);
    EXPECT_EQ(result.size, 2);
    EXPECT_EQ(result.current, page);
    // Exact over all six lines on every page: 0.1 + 0.2 + 1.25 + 2.5 - 3 + 4.
    EXPECT_EQ(result.total_of("amount"), *store::Decimal::parse("5.05"));
    for (const auto& id : ids(result)) seen.push_back(id);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"6", "5", "4", "3", "2", "1"}));

  // A page past the end is empty and not an error.
  query.page = 4;
  EXPECT_TRUE(list_->fetch_page(query).records.empty());

  // Without a limit: every matching line on one page.
  query.limit.reset();
  // The page number is still 4 here, yet all six lines come back: without a limit it has no
  // effect, and the size becomes the number of lines.
  const DocumentPage all = list_->fetch_page(query);
  EXPECT_EQ(all.records.size(), 6u);
  EXPECT_EQ(all.size, 6);
  EXPECT_EQ(all.pages, 1);
}

TEST_F(PagedDocumentListTest, StoresAndRangeLimitTheLines) {
  DocumentListQuery query;
  query.store_id = "C";  // the single store, when no list is given
  query.start_date = "2024-05-02";
  query.end_date = "2024-05-02";
  EXPECT_EQ(ids(list_->fetch_page(query)), std::vector<std::string>{"7"});
  query.store_ids = {"A", "B"};  // a list wins over the single store
  EXPECT_EQ(ids(list_->fetch_page(query)), (std::vector<std::string>{"5", "4", "3"}));

  query.start_date = "2024-06-01";
  query.end_date = "2024-06-30";
  query.limit = 20;
  const DocumentPage none = list_->fetch_page(query);
  EXPECT_EQ(none.total, 0);
  // No lines means zero pages, not one empty page, and the total is a zero that can be read as
  // usual.
  EXPECT_EQ(none.pages, 0);
  EXPECT_EQ(none.total_of("amount"), store::Decimal());
}

TEST(NumberCellText, WritesStoredAmountsInTheirShortestFormWithWholeAmountsKeepingOnePlace) {
  // Zero and negative zero both become "0", while other whole amounts keep ".0". The exponent form
  // starts between 0.0001 and 0.00001 at the small end, and between 1e15 and 1e16 at the large
  // end.
  const std::pair<double, const char*> cases[] = {
      {0.0, "0"},          {-0.0, "0"},       {12.0, "12.0"},     {12.5, "12.5"},    {-3.0, "-3.0"},
      {0.1, "0.1"},        {2.675, "2.675"},  {1234.56, "1234.56"}, {0.0001, "0.0001"}, {0.00001, "1e-05"},
      {1e16, "1e+16"},     {1e15, "1000000000000000.0"}, {123456.789, "123456.789"}, {-0.05, "-0.05"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(number_cell_text(value), text) << value;
  // An empty database value reads as zero.
  EXPECT_EQ(number_cell_text(store::DbValue()), "0");
  // A stored integer stays without a decimal place, unlike the double 12.0, which gives "12.0".
  EXPECT_EQ(number_cell_text(store::DbValue(7)), "7");
}

}  // namespace
}  // namespace tabrix::reports
