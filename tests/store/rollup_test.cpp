// Monthly rollups: every range, store set and filter gives exactly the daily rows' answer;
// a rollup exists only for a fully marked store-month and goes with any change to it.
#include "store/rollup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "store/decimal.h"
#include "store/local_time.h"
#include "store/marker_table.h"
#include "temp_dir.h"

namespace tabrix::store {
namespace {

using testing::TempDir;

RollupDefinition sales_rollup() {
  return {.table = "sales_rollup",
          .daily_table = "sales_daily",
          .marker_table = "sales_downloads",
          .keys = {"item", "vendor"},
          .figures = {"amount", "rate"},
          .greatest = {"name"}};
}

void create_tables(DatabaseManager& db) {
  db.execute(
      "CREATE TABLE IF NOT EXISTS sales_daily (id INTEGER PRIMARY KEY, store_id TEXT NOT NULL, download_date TEXT "
      "NOT NULL, item TEXT, vendor TEXT, name TEXT, amount REAL, rate REAL, UNIQUE (store_id, download_date, item, "
      "vendor))");
  MarkerTable::create_standard(db, "sales_downloads");
  create_rollup_schema(db, sales_rollup());
}

// Item and vendor totals: grouped by item, filtered by vendor or name.
RollupQuery item_query(std::vector<std::string> stores, std::string start, std::string end,
                       std::vector<RollupFilter> filters = {}) {
  RollupQuery query;
  query.operation = "test";
  query.store_ids = std::move(stores);
  query.start_date = std::move(start);
  query.end_date = std::move(end);
  query.outputs = {RollupOutput::key("item"),          RollupOutput::greatest("name"),
                   RollupOutput::greatest("vendor"),   RollupOutput::sum("amount", "total"),
                   RollupOutput::count("rate", "rates"), RollupOutput::mean("rate", "mean_rate"),
                   RollupOutput::rows("lines")};
  query.filters = std::move(filters);
  query.group_by = {"item"};
  query.order_by = "CAST(total AS REAL) DESC, item";
  return query;
}

// Same value as a number when both read as one, else the same text.
bool same_cell(const DbValue& a, const DbValue& b) {
  if (a.is_null() || b.is_null()) return a.is_null() && b.is_null();
  const auto x = Decimal::parse(a.as_text());
  const auto y = Decimal::parse(b.as_text());
  if (x && y) return *x == *y;
  return a.as_text() == b.as_text();
}

std::string describe(const std::vector<DbRow>& rows) {
  std::string text;
  for (const auto& row : rows) text += describe_row(row) + "\n";
  return text;
}

class RollupTest : public ::testing::Test {
 protected:
  TempDir dir;
  DatabaseManager db{dir / "r.sqlite", {{"sales", create_tables}}};
  MarkerTable markers{db, "sales_downloads"};
  Rollup rollup{db, sales_rollup()};
  Rollup daily_only{db, sales_rollup()};

  RollupTest() { daily_only.set_daily_rows_only(true); }

  // Amounts with up to three decimals (0.1-like values that doubles cannot hold exactly),
  // rates sometimes NULL, names that differ by day so the greatest one matters.
  void store_day(const std::string& store, const std::string& date, std::mt19937& random) {
    std::uniform_int_distribution<int> mils(-2000, 900000), pick(0, 9);
    db.transaction([&] {
      db.execute("DELETE FROM sales_daily WHERE store_id = ? AND download_date = ?", {store, date});
      for (int item = 0; item < 6; ++item) {
        if (pick(random) == 0) continue;
        const DbValue rate = pick(random) < 3 ? DbValue() : DbValue(pick(random) / 10.0 + 0.1);
        db.execute("INSERT INTO sales_daily (store_id, download_date, item, vendor, name, amount, rate) VALUES (?, ?, "
                   "?, ?, ?, ?, ?)",
                   {store, date, "I" + std::to_string(item), "V" + std::to_string((item + pick(random) % 2) % 3),
                    "N" + std::to_string(pick(random)), mils(random) / 1000.0, rate});
      }
    });
  }
  void fill(const std::string& store, const std::string& first, const std::string& last, bool mark = true) {
    std::mt19937 random(static_cast<unsigned>(std::hash<std::string>{}(store + first)));
    for (auto day = *parse_iso_date(first); day <= *parse_iso_date(last); day = next_day(day)) {
      store_day(store, format_iso_date(day), random);
      if (mark) markers.mark(store, store, format_iso_date(day));
    }
  }
  void expect_as_daily_rows(const RollupQuery& query) {
    const auto expected = daily_only.aggregate(query);
    const auto actual = rollup.aggregate(query);
    bool same = expected.size() == actual.size();
    for (std::size_t i = 0; same && i < expected.size(); ++i) {
      same = expected[i].columns() == actual[i].columns();
      for (std::size_t c = 0; same && c < expected[i].size(); ++c) same = same_cell(expected[i].at(c), actual[i].at(c));
    }
    EXPECT_TRUE(same) << query.start_date << " .. " << query.end_date << "\nrollups:\n"
                      << describe(actual) << "daily rows:\n"
                      << describe(expected);
  }
  long long count(const std::string& sql) { return db.query_value(sql).as_integer(); }
};

TEST_F(RollupTest, EveryRangeStoreSetAndFilterEqualsTheDailyRows) {
  fill("A", "2024-01-01", "2024-04-12");
  fill("B", "2024-01-01", "2024-04-12");
  fill("C", "2024-01-01", "2024-04-12");
  db.execute("DELETE FROM sales_downloads WHERE store_id = 'C' AND download_date = '2024-02-10'");  // C's Feb: no rollup
  // A row without a vendor (as old files may hold) keeps B's March on its daily rows.
  db.execute("INSERT INTO sales_daily (store_id, download_date, item, vendor, name, amount) VALUES "
             "('B', '2024-03-03', 'I1', NULL, 'N0', 5.5)");

  const std::vector<std::pair<std::string, std::string>> ranges = {
      {"2024-02-01", "2024-02-29"},  // a whole month
      {"2024-01-31", "2024-03-01"},  // a month plus a day each side
      {"2024-01-01", "2024-12-31"},  // a year (April is partial: its days after the 12th were never marked)
      {"2024-01-15", "2024-03-31"},  // partial head, whole tail
      {"2024-02-01", "2024-04-30"},  // the current month at the end
      {"2024-04-01", "2024-04-12"},  // inside the current month
      {"2024-03-05", "2024-03-04"},  // start after end
  };
  const std::vector<std::vector<std::string>> store_sets = {{"A"}, {"A", "B", "C"}, {"C", "A", "C"}, {"Z"}};
  const std::vector<std::vector<RollupFilter>> filters = {
      {},
      {{"vendor", "vendor = ?", {"V1"}}},
      {{"item", "item = ?", {"I2"}}, {"vendor", "vendor IN (?, ?)", {"V0", "V2"}}},
      {{"name", "name = ?", {"N3"}}},  // not a key: answered from the daily rows
      {{"vendor", "vendor IS NULL", {}}},
  };
  for (const auto& [start, end] : ranges) {
    for (const auto& stores : store_sets) {
      for (const auto& filter : filters) expect_as_daily_rows(item_query(stores, start, end, filter));
    }
  }
  // Every complete store-month was rolled up on the way; not C's February, B's March or any April.
  EXPECT_EQ(rollup.built_months().size(), 7u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM rollup_months WHERE store_id = 'C' AND month_key = '2024-02'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM rollup_months WHERE month_key = '2024-04'"), 0);
}

TEST_F(RollupTest, AnyChangeToAStoreMonthDropsItsRollupInTheSameTransaction) {
  fill("A", "2024-01-01", "2024-03-31");
  fill("B", "2024-01-01", "2024-03-31");
  const auto year = item_query({"A", "B"}, "2024-01-01", "2024-12-31");
  expect_as_daily_rows(year);
  ASSERT_EQ(rollup.built_months().size(), 6u);
  const auto months_of_a_in_feb = [&] {
    return count("SELECT COUNT(*) FROM rollup_months WHERE store_id = 'A' AND month_key = '2024-02'") +
           count("SELECT COUNT(*) FROM sales_rollup WHERE store_id = 'A' AND month_key = '2024-02'");
  };

  // A day stored again (delete and insert), one row updated, one row deleted, a marker
  // cleared: each drops A's February and nothing else; the next query rebuilds it and
  // shows the new figures exactly as the daily rows do.
  const std::vector<std::function<void()>> changes = {
      [&] {
        std::mt19937 random(99);
        store_day("A", "2024-02-10", random);
      },
      [&] { db.execute("UPDATE sales_daily SET amount = amount + 0.1 WHERE store_id = 'A' AND download_date = '2024-02-11'"); },
      [&] { db.execute("DELETE FROM sales_daily WHERE id = (SELECT MIN(id) FROM sales_daily WHERE store_id = 'A' AND download_date = '2024-02-12')"); },
      [&] { markers.clear("A", "2024-02-13", "2024-02-13"); },
  };
  for (const auto& change : changes) {
    ASSERT_GT(months_of_a_in_feb(), 0);
    change();
    EXPECT_EQ(months_of_a_in_feb(), 0);
    EXPECT_EQ(rollup.built_months().size(), 5u);
    markers.mark("A", "A", "2024-02-13");
    expect_as_daily_rows(year);
    expect_as_daily_rows(item_query({"A"}, "2024-02-01", "2024-02-29"));
  }

  // A failing change leaves the rollup as it was, with the daily rows it summed.
  EXPECT_THROW(db.transaction([&] {
    db.execute("UPDATE sales_daily SET amount = 1 WHERE store_id = 'A' AND download_date = '2024-02-14'");
    throw std::runtime_error("interrupted");
  }),
               std::runtime_error);
  EXPECT_GT(months_of_a_in_feb(), 0);

  // Marking a day again only renews its name and time: the rollup stays.
  markers.mark("A", "A shop", "2024-02-13");
  EXPECT_GT(months_of_a_in_feb(), 0);
}

TEST_F(RollupTest, AnInterruptedBuildLeavesNoRollup) {
  fill("A", "2024-01-01", "2024-01-31");
  db.execute("CREATE TRIGGER break_builds BEFORE INSERT ON sales_rollup BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  const auto january = item_query({"A"}, "2024-01-01", "2024-01-31");
  expect_as_daily_rows(january);  // answered from the daily rows
  EXPECT_TRUE(rollup.built_months().empty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM sales_rollup"), 0);

  db.execute("DROP TRIGGER break_builds");
  EXPECT_TRUE(rollup.build_if_complete("A", "2024-01"));
  EXPECT_FALSE(rollup.build_if_complete("A", "2024-02"));  // never downloaded
  expect_as_daily_rows(january);
}

TEST_F(RollupTest, AChangedDefinitionOrALostTriggerStartsTheRollupsAfresh) {
  fill("A", "2024-01-01", "2024-02-29");
  rollup.aggregate(item_query({"A"}, "2024-01-01", "2024-02-29"));
  ASSERT_EQ(rollup.built_months().size(), 2u);

  create_rollup_schema(db, sales_rollup());  // unchanged: kept
  EXPECT_EQ(rollup.built_months().size(), 2u);

  db.execute("DROP TRIGGER sales_rollup_on_daily_update");  // e.g. the daily table was rebuilt
  db.execute("UPDATE sales_daily SET amount = 7 WHERE store_id = 'A' AND download_date = '2024-01-05'");
  create_rollup_schema(db, sales_rollup());
  EXPECT_TRUE(rollup.built_months().empty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM sales_rollup"), 0);
  expect_as_daily_rows(item_query({"A"}, "2024-01-01", "2024-02-29"));

  auto wider = sales_rollup();
  wider.greatest.push_back("item");
  create_rollup_schema(db, wider);
  EXPECT_TRUE(Rollup(db, wider).built_months().empty());
  const auto columns = db.table_columns("sales_rollup");
  EXPECT_NE(std::find(columns.begin(), columns.end(), "item__max"), columns.end());
}

TEST_F(RollupTest, QueriesOutsideTheDeclarationAreRefused) {
  auto query = item_query({"A"}, "2024-01-01", "2024-01-31");
  query.outputs.push_back(RollupOutput::sum("name", "x"));  // not a figure
  EXPECT_THROW(rollup.aggregate(query), std::logic_error);
  query = item_query({"A"}, "2024-01-01", "2024-01-31");
  query.group_by = {"name"};
  EXPECT_THROW(rollup.aggregate(query), std::logic_error);
  query = item_query({"A"}, "2024-01-01", "2024-01-31");
  query.outputs.push_back(RollupOutput::key("vendor"));  // a key that is not grouped
  EXPECT_THROW(rollup.aggregate(query), std::logic_error);
}

}  // namespace
}  // namespace tabrix::store
