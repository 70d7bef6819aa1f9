// Pages written on their own thread: in order, each page's memory handed back, and a failed
// write reaching the fetching side instead of vanishing with the thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "reports/stock_export/background_page_writer.h"

namespace tabrix::reports::stock_export {
namespace {

StockRecords page_of(const std::vector<std::string>& codes) {
  StockRecords records;
  for (const auto& code : codes) {
    StockFields fields{};
    fields[2] = code;
    records.add(fields);
  }
  return records;
}

std::vector<std::string> codes_of(const StockRecords& records) {
  std::vector<std::string> codes;
  for (std::size_t r = 0; r < records.size(); ++r) codes.emplace_back(records[r][2]);
  return codes;
}

TEST(BackgroundPageWriter, WritesEveryPageInOrderAndHandsBackEmptyBlocks) {
  std::vector<std::string> written;  // touched only by the writing thread until finish()
  BackgroundPageWriter<StockRecords> writer([&](const StockRecords& records) {
    for (auto& code : codes_of(records)) written.push_back(code);
  });
  std::vector<std::string> expected;
  for (int page = 0; page < 50; ++page) {
    const std::vector<std::string> codes = {"P" + std::to_string(page) + "a", "P" + std::to_string(page) + "b"};
    expected.insert(expected.end(), codes.begin(), codes.end());
    StockRecords records = page_of(codes);
    writer.hand_over(records);
    EXPECT_TRUE(records.empty()) << "the block handed back is ready to be filled";
  }
  writer.finish();
  EXPECT_EQ(written, expected);
}

TEST(BackgroundPageWriter, AFailedWriteSurfacesOnTheFetchingSideAndStopsTheWriting) {
  std::vector<std::string> written;
  BackgroundPageWriter<StockRecords> writer([&](const StockRecords& records) {
    if (codes_of(records).front() == "bad") throw std::runtime_error("disk full");
    written.push_back(codes_of(records).front());
  });
  StockRecords records = page_of({"first"});
  writer.hand_over(records);
  records = page_of({"bad"});
  writer.hand_over(records);
  // The failure is seen at a later hand-over: the writer wakes for a few pages at a time, and
  // the fetching side waits once the most pages wait.
  bool failed = false;
  for (int page = 0; page < 20 && !failed; ++page) {
    records = page_of({"after"});
    try {
      writer.hand_over(records);
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "disk full");
      failed = true;
    }
  }
  EXPECT_TRUE(failed);
  EXPECT_THROW(writer.finish(), std::runtime_error);
  EXPECT_EQ(written.front(), "first");
  EXPECT_EQ(std::count(written.begin(), written.end(), "after"), 0) << "nothing is written after a failed page";
}

TEST(BackgroundPageWriter, DroppingItUnfinishedAbandonsThePagesWaiting) {
  int pages_written = 0;
  {
    BackgroundPageWriter<StockRecords> writer([&](const StockRecords&) { ++pages_written; });
    for (int page = 0; page < 5; ++page) {
      StockRecords records = page_of({"x"});
      writer.hand_over(records);
    }
  }  // joins without hanging
  EXPECT_LE(pages_written, 5);
}

}  // namespace
}  // namespace tabrix::reports::stock_export
