#include "store/report_row.h"

#include <gtest/gtest.h>

#include <thread>

#include "store/csv_writer.h"

namespace tabrix::store {
namespace {

std::string fields_text(const ReportRow& row) {
  std::string text;
  for (const auto& [heading, value] : row) text += heading + "=" + std::string(value) + ";";
  return text;
}

// Rows over one shared heading list read, compare and export exactly like rows built
// heading by heading.
TEST(ReportRow, SharedHeadingRowsMatchRowsBuiltOneHeadingAtATime) {
  const auto headings = shared_headings({"名称", "金额", "备注"});
  ReportRowMaker make(headings);
  make.add("饮料");
  make.add("1,234.5");
  make.add("");
  const ReportRow made = make.take();
  make.add("总计");
  make.add("7");  // a missing text reads empty
  const std::vector<ReportRow> shared = {made, make.take()};
  const std::vector<ReportRow> built = {{{"名称", "饮料"}, {"金额", "1,234.5"}, {"备注", ""}},
                                        {{"名称", "总计"}, {"金额", "7"}, {"备注", ""}}};
  EXPECT_EQ(shared, built);
  EXPECT_EQ(fields_text(shared[0]), "名称=饮料;金额=1,234.5;备注=;");
  EXPECT_EQ(shared[1].get("金额"), "7");
  EXPECT_EQ(shared[1].get("没有"), "");
  EXPECT_FALSE(shared[1].contains("没有"));
  EXPECT_EQ(shared[0].headings(), (std::vector<std::string>{"名称", "金额", "备注"}));
  EXPECT_EQ(csv_text(shared[0].headings(), shared), csv_text(built[0].headings(), built));
  EXPECT_NE(shared[0], built[1]);
  EXPECT_EQ(ReportRow(headings, {"总计", "7"}), built[1]);
}

// Texts replaced in the middle of a row, longer, shorter, empty, or taken from the row itself.
TEST(ReportRow, ReplacedTextsKeepTheirNeighbours) {
  ReportRow row(shared_headings({"a", "b", "c"}), {"一", "二二", "三"});
  row.set("b", "很长的一段文字");
  EXPECT_EQ(fields_text(row), "a=一;b=很长的一段文字;c=三;");
  row.set("b", "");
  row.set("a", "x");
  EXPECT_EQ(fields_text(row), "a=x;b=;c=三;");
  row.set("b", row.get("c"));
  row.set("c", row.get("c").substr(0, 0));
  row.set("a", row.get("b"));
  EXPECT_EQ(fields_text(row), "a=三;b=三;c=;");
}

// Adding a heading to one row of a shared list leaves the other rows as they were; rows that
// gain the same heading in turn (a numbered page) agree with each other.
TEST(ReportRow, AddingAHeadingChangesOnlyThatRow) {
  const auto headings = shared_headings({"名称", "金额"});
  const ReportRow original(headings, {"饮料", "3"});
  ReportRow first = original, second = original;
  first.set("序号", "1");
  second.set("序号", "2");
  second.set("金额", "4");
  EXPECT_EQ(fields_text(original), "名称=饮料;金额=3;");
  EXPECT_EQ(fields_text(first), "名称=饮料;金额=3;序号=1;");
  EXPECT_EQ(fields_text(second), "名称=饮料;金额=4;序号=2;");
  EXPECT_EQ(*headings, (ReportRow::Headings{"名称", "金额"}));

  // A row built heading by heading, copied, then grown: the copy keeps its fields.
  ReportRow own{{"名称", "饮料"}};
  const ReportRow copy = own;
  own.set("金额", "5");
  EXPECT_EQ(fields_text(copy), "名称=饮料;");
  EXPECT_EQ(fields_text(own), "名称=饮料;金额=5;");

  // A different heading after the same shared list is not mixed up with the first.
  ReportRow other = original;
  other.set("备注", "x");
  EXPECT_EQ(fields_text(other), "名称=饮料;金额=3;备注=x;");
  ReportRow again = original;
  again.set("序号", "9");
  EXPECT_EQ(fields_text(again), "名称=饮料;金额=3;序号=9;");
}

// Rows of one list grown on two threads at once stay intact.
TEST(ReportRow, RowsOfOneListGrowOnTwoThreads) {
  const auto headings = shared_headings({"名称", "金额"});
  const ReportRow original(headings, {"饮料", "3"});
  const auto grow = [&](const char* heading, std::vector<ReportRow>& out) {
    for (int i = 0; i < 2000; ++i) {
      out.push_back(original);
      out.back().set(heading, std::to_string(i));
    }
  };
  std::vector<ReportRow> a, b;
  std::thread other([&] { grow("序号", a); });
  grow("备注", b);
  other.join();
  EXPECT_EQ(fields_text(a.back()), "名称=饮料;金额=3;序号=1999;");
  EXPECT_EQ(fields_text(b.back()), "名称=饮料;金额=3;备注=1999;");
  EXPECT_EQ(fields_text(original), "名称=饮料;金额=3;");
}

}  // namespace
}  // namespace tabrix::store
