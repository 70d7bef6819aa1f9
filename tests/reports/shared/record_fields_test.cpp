#include <gtest/gtest.h>

#include "reports/shared/record_fields.h"

namespace tabrix::reports {
namespace {

// Both the quick look at the two end bytes and the full trim: texts that only look padded
// (a character starting with E3 or ending with 80) come back whole.
TEST(RecordFields, TrimmedViewTakesWhiteSpaceOffBothEndsOnly) {
  const struct {
    std::string_view text;
    std::string_view expected;
  } cases[] = {
      {"", ""},
      {"a", "a"},
      {" a", "a"},
      {"a ", "a"},
      {"\t\r\na b\n", "a b"},
      {"\f\va\v", "a"},
      {"\xE3\x80\x80" "a" "\xE3\x80\x80", "a"},            // ideographic spaces
      {" \xE3\x80\x80 合计 \xE3\x80\x80", "合计"},
      {"\xE3\x80\x80", ""},
      {"   ", ""},
      {"\xE3\x81\xAE", "\xE3\x81\xAE"},                     // starts with E3, no space
      {"\xE4\xB8\x80", "\xE4\xB8\x80"},                     // ends with 80, no space
      {"a\xE4\xB8\x80 ", "a\xE4\xB8\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trimmed_view(c.text), c.expected) << c.text;
    EXPECT_EQ(trimmed(c.text), std::string(c.expected)) << c.text;
  }
}

}  // namespace
}  // namespace tabrix::reports
