// The one-pass JSON reader that keeps numbers as they were written.
#include <gtest/gtest.h>

#include <string>

#include "common/json.h"
#include "common/json_tape.h"

namespace tabrix {
namespace {

TEST(JsonTape, NumbersKeepTheirTextAndStringsAreUnescaped) {
  const std::string text =
      R"( {"big": 123456789012345678901234567890, "long": 0.10000000000000000555111512312578270211815834045,)"
      R"( "whole": 12.0, "exp": -1.5E+3, "zero": -0, "name": "A\"B\\C\/\n\u4e2d\ud83d\ude00", "plain": "合计",)"
      R"( "t": true, "f": false, "n": null, "list": [1, [2, {}], "x"], "empty": {}, "name": "later"} )";
  JsonTape tape;
  ASSERT_TRUE(tape.parse(text));
  const JsonTape::Value root = tape.root();
  ASSERT_TRUE(root.is_object());
  EXPECT_EQ(root.size(), 13u);
  EXPECT_EQ(root.find("big").text(), "123456789012345678901234567890");
  EXPECT_EQ(root.find("long").text(), "0.10000000000000000555111512312578270211815834045");
  EXPECT_EQ(root.find("whole").text(), "12.0");
  EXPECT_EQ(root.find("exp").text(), "-1.5E+3");
  EXPECT_EQ(root.find("zero").text(), "-0");
  EXPECT_TRUE(root.find("big").is_number());
  EXPECT_EQ(root.find("name").text(), "later") << "the last of a repeated key";
  EXPECT_EQ(root.find("plain").text(), "合计");
  EXPECT_EQ(root.find("t").text(), "true");
  EXPECT_EQ(root.find("f").text(), "false");
  EXPECT_TRUE(root.find("n").is_null());
  EXPECT_TRUE(root.find("absent").is_missing());
  EXPECT_EQ(root.find("list").source(), R"([1, [2, {}], "x"])");
  EXPECT_EQ(root.find("empty").source(), "{}");

  std::vector<std::string> elements;
  root.find("list").for_each_element([&](JsonTape::Value v) { elements.emplace_back(v.is_array() ? v.source() : v.text()); });
  EXPECT_EQ(elements, (std::vector<std::string>{"1", "[2, {}]", "x"}));

  // The escaped string, read back by an independent reader.
  JsonTape escaped;
  ASSERT_TRUE(escaped.parse(R"(["A\"B\\C\/\n\u4e2d\ud83d\ude00"])"));
  std::string first;
  escaped.root().for_each_element([&](JsonTape::Value v) { first = v.text(); });
  EXPECT_EQ(first, Json::parse(R"("A\"B\\C\/\n\u4e2d\ud83d\ude00")").get<std::string>());
}

TEST(JsonTape, MembersComeInTextOrder) {
  JsonTape tape;
  ASSERT_TRUE(tape.parse(R"({"b":1,"a":{"x":[]},"c":"3"})"));
  std::string keys;
  tape.root().for_each_member([&](std::string_view key, JsonTape::Value) { keys += key; });
  EXPECT_EQ(keys, "bac");
}

TEST(JsonTape, RefusesWhatIsNotOneStrictJsonText) {
  const std::string deep(JsonTape::kMaxDepth + 1, '[');
  const char* cases[] = {
      "",       " ",        "{",          "}",           "[1,]",        "{\"a\":1,}",   "{\"a\" 1}",    "{a:1}",
      "[01]",   "[1.]",     "[.5]",       "[1e]",        "[-]",         "[+1]",         "[NaN]",        "[tru]",
      "nul",    "\"abc",    "[\"a\tb\"]", "[\"\\x\"]",   "[\"\\u12\"]", "[\"\\ud800\"]", "[\"\\udc00\"]", "1 2",
      "{} x",   "<html>",   "\xEF\xBB",
  };
  JsonTape tape;
  for (const char* text : cases) EXPECT_FALSE(tape.parse(text)) << text;
  EXPECT_FALSE(tape.parse(deep + std::string(JsonTape::kMaxDepth + 1, ']')));
  EXPECT_TRUE(tape.parse(std::string(JsonTape::kMaxDepth, '[') + std::string(JsonTape::kMaxDepth, ']')));
  // Bytes that are not UTF-8: a lone continuation byte, an over-long form, an encoded surrogate,
  // a truncated sequence, a code point past U+10FFFF.
  for (const char* bytes : {"[\"\x80\"]", "[\"\xC0\xAF\"]", "[\"\xED\xA0\x80\"]", "[\"\xE4\xB8\"]", "[\"\xF4\x90\x80\x80\"]"})
    EXPECT_FALSE(tape.parse(bytes)) << bytes;
  EXPECT_TRUE(tape.parse("[\"\xF0\x9F\x98\x80\xE4\xB8\xAD\"]"));
  EXPECT_TRUE(tape.parse("\xEF\xBB\xBF{}")) << "a byte-order mark before the text";
  EXPECT_FALSE(tape.parse("[1,"));
  EXPECT_TRUE(tape.root().is_missing()) << "a refused text leaves nothing behind";
}

// String text is passed over sixteen bytes at a time and the whole text is checked as UTF-8 in
// blocks beforehand: an escape, a multi-byte character, a control character or a stray byte must
// be seen at every offset across those blocks, in the middle of a text and at its very end.
TEST(JsonTape, LongStringsAreReadWhereverTheirSpecialBytesFall) {
  const char* accepted[] = {R"(\")", R"(\\)", R"(\n)", R"(\u00e9)", "中", "\xC3\xA9", "\xF0\x9F\x98\x80", "é\\/",
                            "\x7F", "\xEF\xBF\xBF", "\xF4\x8F\xBF\xBF", R"(\ud83d\ude00)"};
  const char* refused[] = {"\t",       "\x01",         "\x1F",         "\x80",          "\xFF",
                           "\xC3",     "\xE4\xB8",     "\xC0\xAF",     "\xE0\x9F\xBF",  "\xED\xA0\x80",
                           "\xF4\x90\x80\x80", "\xF0\x9F\x98", R"(\x)", R"(\u12G)"};
  constexpr std::size_t kLength = 40;  // past two 16-byte blocks of the string scan
  for (std::size_t offset = 0; offset <= kLength; ++offset) {
    const std::string before(offset, 'a'), after(kLength - offset, 'b');
    // In an array with more text after it, and as the whole text ending at its closing quote.
    for (const bool at_end : {false, true}) {
      const auto text_of = [&](const char* special) {
        const std::string string = "\"" + before + special + after + "\"";
        return at_end ? string : "[" + string + ",\"" + after + "\"]";
      };
      for (const char* special : accepted) {
        const std::string text = text_of(special);
        JsonTape tape;
        ASSERT_TRUE(tape.parse(text)) << text;
        std::string read(tape.root().text());
        if (!at_end) {
          read.clear();
          tape.root().for_each_element([&](JsonTape::Value v) { read += v.text(); });
        }
        const Json expected = Json::parse(text);
        EXPECT_EQ(read, at_end ? expected.get<std::string>() : expected[0].get<std::string>() + after) << text;
      }
      for (const char* special : refused) {
        JsonTape tape;
        EXPECT_FALSE(tape.parse(text_of(special))) << offset << " " << testing::PrintToString(special) << at_end;
      }
    }
    // A string cut off by the end of the text, wherever that end falls.
    JsonTape tape;
    EXPECT_FALSE(tape.parse("\"" + before)) << offset;
    EXPECT_FALSE(tape.parse("\"" + before + "\\")) << offset;
    EXPECT_FALSE(tape.parse("\"" + before + "中")) << offset;
  }
}

// Bytes of 0x80 and more are refused outside strings, whether or not they are UTF-8.
TEST(JsonTape, RefusesCharactersOutsideStrings) {
  for (const char* text : {"[1,\xE4\xB8\xAD]", "{\"a\":1}\xC3\xA9", "\xC2\xA0[]", "[\x80]", "[1]\xFF"}) {
    JsonTape tape;
    EXPECT_FALSE(tape.parse(text)) << testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace tabrix
