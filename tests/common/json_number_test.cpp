// The number scan's block path against the byte-by-byte one, for every short text of number
// bytes and for long random ones, wherever the number falls against the 16-byte block.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/json_events.h"

namespace tabrix {
namespace {

using json_events_detail::scan_number;
using json_events_detail::scan_number_bytewise;

// Compares both scans of `text` from `pos`, where text ends where the block path may or may not
// see a whole block.
void expect_same_end(const std::string& text, std::size_t pos) {
  ASSERT_EQ(scan_number(text.data(), pos, text.size()), scan_number_bytewise(text.data(), pos, text.size()))
      << "number text \"" << text.substr(pos) << "\"";
}

TEST(JsonNumberScan, EveryShortTextEndsWhereTheBytewiseScanEnds) {
  static constexpr char kBytes[] = {'0', '1', '9', '-', '+', '.', 'e', 'E', ',', '}'};
  // Every text of up to five of these bytes, then a tail that either ends the number at once
  // or carries a run of digits up to and past the block's end.
  std::string body;
  for (int length = 1; length <= 5; ++length) {
    int combinations = 1;
    for (int i = 0; i < length; ++i) combinations *= static_cast<int>(sizeof kBytes);
    for (int n = 0; n < combinations; ++n) {
      body.clear();
      for (int i = 0, rest = n; i < length; ++i, rest /= static_cast<int>(sizeof kBytes)) {
        body += kBytes[rest % static_cast<int>(sizeof kBytes)];
      }
      for (const std::size_t digits : {0, 1, 9, 10, 11, 12, 16, 20}) {
        const std::string number = body + std::string(digits, '7');
        for (const char* tail : {"", ",\"next\":1}", "}", "e5}", ".5,", "xxxxxxxxxxxxxxxxxxxx"}) {
          const std::string text = "[" + number + tail;
          expect_same_end(text, 1);
        }
      }
    }
  }
}

TEST(JsonNumberScan, LongRandomTextsEndWhereTheBytewiseScanEnds) {
  static constexpr char kBytes[] = "0123456789000-.eE+,";
  std::mt19937 random(20261217);
  std::uniform_int_distribution<int> length_of(0, 40);
  std::uniform_int_distribution<int> byte_of(0, static_cast<int>(sizeof kBytes) - 2);
  std::uniform_int_distribution<int> start_of(0, 20);
  for (int n = 0; n < 200000; ++n) {
    std::string text(static_cast<std::size_t>(start_of(random)), ' ');
    const std::size_t pos = text.size();
    for (int i = length_of(random); i > 0; --i) text += kBytes[byte_of(random)];
    if (pos == text.size()) continue;
    expect_same_end(text, pos);
  }
}

}  // namespace
}  // namespace tabrix
