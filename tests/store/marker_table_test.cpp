/*
 * Checks the markers that record which store-days were downloaded, against a real SQLite database.
 * Each test puts one or more MarkerTable objects over the fixture's database, marks or clears
 * days, and reads the result back through the object or straight from the table. Options choose
 * the clock, what a repeated mark does, and an extra key column.
 */
#include "store/marker_table.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace tabrix::store {
namespace {

using testing::TempDir;

struct Markers : ::testing::Test {
  // Declared before db, whose path comes from it; members are destroyed in reverse order, so db
  // goes first.
  TempDir dir;
  DatabaseManager db{dir / "r.sqlite", {{"markers", [](DatabaseManager& d) { MarkerTable::create_standard(d, "sales_daily_downloads"); }}}};
  int tick = 0;
  // Replaces only now and keeps the caller's other options. The lambda holds this, so it must not
  // outlive the fixture; tables made in one test share tick, so their times keep rising.
  MarkerTableOptions clock(MarkerTableOptions options = {}) {
    options.now = [this] { return "2025-06-30T10:00:0" + std::to_string(tick++); };
    return options;
  }
  std::vector<DbRow> rows() { return db.query("SELECT * FROM sales_daily_downloads ORDER BY store_id, download_date"); }
};

TEST_F(Markers, MarkingTwiceKeepsOneRowWithTheLaterNameAndTime) {
  MarkerTable markers(db, "sales_daily_downloads", clock());
  markers.mark("S1", "Old name", "2025-06-01");
  markers.mark("S1", "New name", "2025-06-01");
  const auto all = rows();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]["store_name"].as_text(), "New name");
  // The first mark took second 00 from the clock and the second took 01, so marking again renewed
  // the time.
  EXPECT_EQ(all[0]["downloaded_at"].as_text(), "2025-06-30T10:00:01");
  EXPECT_TRUE(markers.is_marked("S1", "2025-06-01"));
  EXPECT_FALSE(markers.is_marked("S1", "2025-06-02"));
  EXPECT_FALSE(markers.is_marked("S2", "2025-06-01"));

  // The name of the latest marking wins, whatever day it marked.
  markers.mark("S1", "Newest name", "2025-05-01");
  EXPECT_EQ(markers.latest_store_name("S1"), "Newest name");
  EXPECT_EQ(markers.latest_store_name("S2"), "");
}

TEST_F(Markers, RemarkRulesOfOtherReports) {
  MarkerTable keep(db, "sales_daily_downloads", clock({.remark = MarkerTableOptions::Remark::KeepFirst, .extra_key = {}, .now = {}}));
  keep.mark("S1", "First", "2025-06-01");
  keep.mark("S1", "Second", "2025-06-01");
  EXPECT_EQ(rows()[0]["store_name"].as_text(), "First");

  MarkerTable replace(db, "sales_daily_downloads", clock({.remark = MarkerTableOptions::Remark::ReplaceRow, .extra_key = {}, .now = {}}));
  // Read before the next mark, because replacing the row discards its id.
  const auto old_id = rows()[0]["id"].as_integer();
  replace.mark("S1", "Third", "2025-06-01");
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0]["store_name"].as_text(), "Third");
  // A larger id shows that the row was stored anew, not updated in place.
  EXPECT_GT(rows()[0]["id"].as_integer(), old_id);
}

TEST_F(Markers, ClearRemovesTheRangeOfTheListedStoresOrOfTheOneStore) {
  MarkerTable markers(db, "sales_daily_downloads", clock());
  for (const char* store : {"A", "B", "C"}) {
    for (const char* date : {"2025-05-31", "2025-06-01", "2025-06-30", "2025-07-01"}) markers.mark(store, store, date);
  }
  // The list takes the place of the store argument: C is named but keeps its days. Both bounds are
  // inclusive, so 06-01 and 06-30 go while 05-31 and 07-01 stay.
  markers.clear("C", "2025-06-01", "2025-06-30", {"A", "B"});
  EXPECT_EQ(db.query_value("SELECT group_concat(store_id || download_date, ' ') FROM "
                           "(SELECT * FROM sales_daily_downloads ORDER BY store_id, download_date)")
                .as_text(),
            "A2025-05-31 A2025-07-01 B2025-05-31 B2025-07-01 "
            "C2025-05-31 C2025-06-01 C2025-06-30 C2025-07-01");
  // Without a list, the store argument itself is cleared.
  markers.clear("C", "2025-06-01", "2025-06-30");
  EXPECT_FALSE(markers.is_marked("C", "2025-06-01"));
  EXPECT_TRUE(markers.is_marked("C", "2025-07-01"));
}

TEST_F(Markers, ExtraKeyColumnSeparatesMarkersPerValue) {
  // order_type is part of the unique key, so S1 can hold a CIn row and a CInReturn row for the
  // same day.
  db.execute_script(
      "CREATE TABLE item_flow_downloads (id INTEGER PRIMARY KEY AUTOINCREMENT, store_id TEXT NOT NULL, store_name TEXT, "
      "download_date TEXT NOT NULL, order_type TEXT NOT NULL DEFAULT 'CInReturn', downloaded_at TEXT NOT NULL, "
      "UNIQUE (store_id, download_date, order_type))");
  MarkerTableOptions in_options = clock();
  in_options.extra_key = {"order_type", "CIn"};
  MarkerTableOptions return_options = clock();
  return_options.extra_key = {"order_type", "CInReturn"};
  MarkerTable in(db, "item_flow_downloads", in_options);
  MarkerTable returns(db, "item_flow_downloads", return_options);
  in.mark("S1", "Store", "2025-06-01");
  EXPECT_TRUE(in.is_marked("S1", "2025-06-01"));
  EXPECT_FALSE(returns.is_marked("S1", "2025-06-01"));
  returns.mark("S1", "Store", "2025-06-01");
  returns.mark("S2", "Store", "2025-06-02");
  in.mark("S2", "Store", "2025-06-03");
  EXPECT_EQ(returns.marked_store_days("2025-06-01", "2025-06-30"),
            (StoreDays{{"S1", "2025-06-01"}, {"S2", "2025-06-02"}}));
  EXPECT_EQ(returns.marked_store_days("2025-06-01", "2025-06-30", {"S2"}), (StoreDays{{"S2", "2025-06-02"}}));
  // S1's CIn marker is from 06-01, a day before this range starts, so only S2 remains.
  EXPECT_EQ(in.marked_store_days("2025-06-02", "2025-06-30", {"S1", "S2"}), (StoreDays{{"S2", "2025-06-03"}}));
  // Clearing is also limited to the object's own order_type: the CInReturn marker of the same
  // store and day must survive.
  in.clear("S1", "2025-06-01", "2025-06-01");
  EXPECT_FALSE(in.is_marked("S1", "2025-06-01"));
  EXPECT_TRUE(returns.is_marked("S1", "2025-06-01"));
}

}  // namespace
}  // namespace tabrix::store
