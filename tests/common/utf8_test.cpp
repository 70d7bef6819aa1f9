// The UTF-8 check the JSON reader runs over every text before reading it.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/utf8.h"

namespace tabrix {
namespace {

struct Sequence {
  const char* bytes;
  bool valid;
};

// The edges of each range, and each way a sequence goes wrong.
const Sequence kSequences[] = {
    {"\x7F", true},
    {"\xC2\x80", true},                   // U+0080
    {"\xDF\xBF", true},                   // U+07FF
    {"\xE0\xA0\x80", true},               // U+0800
    {"\xE4\xB8\xAD", true},               // 中
    {"\xED\x9F\xBF", true},               // U+D7FF
    {"\xEE\x80\x80", true},               // U+E000
    {"\xEF\xBF\xBF", true},               // U+FFFF
    {"\xF0\x90\x80\x80", true},           // U+10000
    {"\xF0\x9F\x98\x80", true},           // an emoji
    {"\xF4\x8F\xBF\xBF", true},           // U+10FFFF
    {"\x80", false},                      // a continuation byte alone
    {"\xBF", false},
    {"\xC3\xA9\xA9", false},              // one continuation too many
    {"\xC0\x80", false},                  // over-long forms
    {"\xC1\xBF", false},
    {"\xE0\x9F\xBF", false},
    {"\xF0\x8F\xBF\xBF", false},
    {"\xED\xA0\x80", false},              // surrogates
    {"\xED\xBF\xBF", false},
    {"\xF4\x90\x80\x80", false},          // past U+10FFFF
    {"\xF5\x80\x80\x80", false},
    {"\xFE", false},
    {"\xFF", false},
    {"\xC3", false},                      // cut short
    {"\xE4\xB8", false},
    {"\xF0\x9F\x98", false},
    {"\xE4" "a\xAD", false},              // a lead followed by ASCII
    {"\xF0\x9F" "aa", false},
};

// Each sequence at every offset across the blocks of 16, 32 and 64 bytes the checks take, after
// plain ASCII and after other multi-byte characters (which send the blocks around it down the
// full check), in the middle of the text and at its very end.
TEST(Utf8, SequencesAreJudgedAtEveryOffset) {
  for (const Sequence& sequence : kSequences) {
    for (const bool after_multibyte : {false, true}) {
      for (std::size_t offset = 0; offset <= 140; ++offset) {
        const std::string lead = after_multibyte && offset >= 5 ? "\xC3\xA9" "中" : "";
        const std::string before = lead + std::string(offset - lead.size(), 'a');
        for (const std::string& after : {std::string(), std::string(40, 'b'), std::string("\xE4\xB8\xAD" "b")}) {
          const std::string text = before + sequence.bytes + after;
          EXPECT_EQ(is_valid_utf8(text), sequence.valid) << testing::PrintToString(text);
          EXPECT_EQ(utf8_detail::is_valid_utf8_bytewise(text), sequence.valid) << testing::PrintToString(text);
#if TABRIX_HAS_SSE2
          EXPECT_EQ(utf8_detail::is_valid_utf8_sse2(text), sequence.valid) << testing::PrintToString(text);
#endif
        }
      }
    }
  }
  EXPECT_TRUE(is_valid_utf8(""));
}

// The block-wise checks (32 bytes at a time where the processor has AVX2, and 16 at a time)
// against the one that reads a sequence at a time, on texts mostly of UTF-8 pieces with stray
// bytes among them.
TEST(Utf8, BlockwiseCheckAgreesWithBytewiseCheckOnMixedTexts) {
  const char* pieces[] = {"a", "bcdefgh", "\"", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xED\x9F\xBF",
                          "\xF4\x8F\xBF\xBF", "\xE0\xA0\x80"};
  std::mt19937 random(20240520);
  int invalid = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 40);
    for (int k = 0; k < count; ++k) {
      if (random() % 50 == 0) text += static_cast<char>(random() % 256);  // any byte at all
      else text += pieces[random() % std::size(pieces)];
    }
    if (!text.empty() && random() % 8 == 0) text.pop_back();  // a text cut short
    const bool expected = utf8_detail::is_valid_utf8_bytewise(text);
    invalid += expected ? 0 : 1;
    ASSERT_EQ(is_valid_utf8(text), expected) << testing::PrintToString(text);
#if TABRIX_HAS_SSE2
    ASSERT_EQ(utf8_detail::is_valid_utf8_sse2(text), expected) << testing::PrintToString(text);
#endif
  }
  EXPECT_GT(invalid, 1000) << "the mix must hold many faulty texts too";
}

}  // namespace
}  // namespace tabrix
