#include "store/csv_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QBuffer>
#include <QString>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "temp_dir.h"

namespace tabrix::store {
namespace {

using testing::TempDir;

TEST(CsvWriter, QuotesOnlyWhenNeeded) {
  const struct {
    const char* text;
    const char* field;
  } cases[] = {
      {"plain", "plain"}, {"", ""}, {"a,b", "\"a,b\""}, {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""}, {"cr\r", "\"cr\r\""}, {" padded ", " padded "}, {"分类;名称", "分类;名称"},
  };
  for (const auto& c : cases) EXPECT_EQ(csv_field(c.text), c.field) << c.text;
}

// A line is checked for quoting as a whole, 16 bytes at a time: a special byte anywhere in any
// field, in a block or in the tail, quotes that field and no other.
TEST(CsvWriter, LinesQuoteTheFieldWhereverItsSpecialByteFalls) {
  const std::string plain = "0123456789abcdefghijklmnopqrstuvwxyz0123";
  for (const char special : {',', '"', '\r', '\n'}) {
    for (std::size_t field = 0; field < 3; ++field) {
      for (std::size_t at = 0; at < plain.size(); ++at) {
        std::vector<std::string> line = {plain.substr(0, 7), "", plain};
        line[field].insert(std::min(at, line[field].size()), 1, special);
        std::string expected = "h\r\n";
        for (std::size_t i = 0; i < line.size(); ++i) expected += (i ? "," : "") + csv_field(line[i]);
        EXPECT_EQ(csv_text_of_lines({"h"}, {line}), expected + "\r\n") << int(special) << " field " << field << " at " << at;
      }
    }
  }
  EXPECT_EQ(csv_text_of_lines({"h"}, {{}, {"", ""}, {"一,二"}}), "h\r\n\r\n,\r\n\"一,二\"\r\n");

  // A line longer than 255 blocks, whose commas are counted in more than one round.
  std::vector<std::string> long_line(1500, "abc");
  std::string expected = "h\r\n";
  for (std::size_t i = 0; i < long_line.size(); ++i) expected += (i ? ",abc" : "abc");
  EXPECT_EQ(csv_text_of_lines({"h"}, {long_line}), expected + "\r\n");
  long_line[1499] = "a,c";
  EXPECT_EQ(csv_text_of_lines({"h"}, {long_line}), expected.substr(0, expected.size() - 3) + "\"a,c\"\r\n");
}

TEST(CsvWriter, HeadingsFirstThenEachRowInHeadingOrderWithCrLf) {
  const std::vector<ReportRow> rows = {
      {{"名称", "饮料"}, {"金额", "1,234.5"}},
      {{"金额", "7"}, {"名称", "总计"}},  // order of the row does not matter
      {{"名称", "缺金额"}},
  };
  EXPECT_EQ(csv_text({"名称", "金额"}, rows), "名称,金额\r\n饮料,\"1,234.5\"\r\n总计,7\r\n缺金额,\r\n");
}

TEST(CsvWriter, EncodesGb18030WithoutBomAndUtf8WithBom) {
  const std::string text = "名称,𠂇\r\n";  // U+20087 lies outside the BMP: four bytes (as Python encodes it)
  EXPECT_EQ(encode_csv(text, CsvEncoding::Gb18030), "\xC3\xFB\xB3\xC6,\x95\x32\x90\x31\r\n");
  EXPECT_EQ(encode_csv(text, CsvEncoding::Utf8WithBom), "\xEF\xBB\xBF" + text);

  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  write_csv(buffer, {"a"}, {{{"a", "1"}}}, CsvEncoding::Utf8WithBom);
  EXPECT_EQ(buffer.data().toStdString(), "\xEF\xBB\xBF" "a\r\n1\r\n");
}

TEST(CsvWriter, FailedExportLeavesExistingFileAndNoPartialFile) {
  TempDir dir;
  const auto path = dir / "report.csv";
  write_csv_file(path, {"名称"}, {{{"名称", "甲"}}});
  EXPECT_EQ(testing::read_file(path), "\xC3\xFB\xB3\xC6\r\n\xBC\xD7\r\n");

  std::filesystem::create_directory(dir / "blocked.csv");  // a folder where the file should go
  try {
    write_csv_file(dir / "blocked.csv", {"名称"}, {});
    FAIL() << "expected an error";
  } catch (const CsvWriteError& error) {
    EXPECT_NE(std::string(error.what()).find("blocked.csv"), std::string::npos) << error.what();
  }
  EXPECT_THROW(write_csv_file(dir / "missing" / "x.csv", {"a"}, {}), CsvWriteError);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"blocked.csv", "report.csv"}));
}

// A file of many blocks, handed to the disk while it is written, arrives whole and in order;
// dropped before commit, it leaves nothing.
TEST(CsvWriter, BigFileArrivesWholeAndADroppedOneLeavesNothing) {
  TempDir dir;
  const std::string filler(90, 'x');
  for (const bool committed : {true, false}) {
    const auto path = dir / "big.csv";
    {
      CsvFileWriter writer(path, {"n", "text"}, CsvEncoding::Utf8WithBom);
      for (int n = 0; n < 200000; ++n) {
        const std::string number = std::to_string(n);
        const std::string_view line[] = {number, filler};
        writer.write_line(std::span<const std::string_view>(line));
      }
      if (committed) writer.commit();
    }
    if (!committed) {
      EXPECT_FALSE(std::filesystem::exists(path)) << "a dropped writer leaves no file";
      EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
      continue;
    }
    const std::string text = testing::read_file(path);
    std::string expected = "\xEF\xBB\xBFn,text\r\n";
    for (int n = 0; n < 200000; ++n) expected += std::to_string(n) + "," + filler + "\r\n";
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected) << "the file differs from its lines";
    std::filesystem::remove(path);
  }
}

// The UTF-8 file is written as it is when its text is well-formed and through Qt's decoder
// (faults become U+FFFD) otherwise: the two must agree on every edge of well-formedness.
TEST(CsvWriter, Utf8FileKeepsWellFormedTextAndMendsTheRest) {
  const char* fields[] = {"\xC2\x80",     "\xEF\xBF\xBF",     "\xF4\x8F\xBF\xBF", "\xED\x9F\xBF", "\x80",
                          "\xC0\xAF",     "\xE0\x9F\xBF",     "\xED\xA0\x80",     "\xF0\x8F\xBF\xBF",
                          "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF",             "\xE4\xB8"};
  TempDir dir;
  for (const char* field : fields) {
    const auto path = dir / "stock.csv";
    {
      CsvFileWriter writer(path, {"h"}, CsvEncoding::Utf8WithBom);
      const std::string_view line[] = {field};
      writer.write_line(std::span<const std::string_view>(line));
      writer.commit();
    }
    const std::string text = std::string("h\r\n") + field + "\r\n";
    EXPECT_EQ(testing::read_file(path), "\xEF\xBB\xBF" + QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUtf8().toStdString())
        << ::testing::PrintToString(std::string(field));
  }
}

}  // namespace
}  // namespace tabrix::store
