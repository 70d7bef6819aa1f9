/*
 * Pins the codec helpers to known answers for Base64, MD5 and URL encoding.
 */
#include <gtest/gtest.h>

#include "api/codec.h"

namespace tabrix::api {
namespace {

TEST(Codec, Base64BothAlphabets) {
  // The explicit length keeps the zero byte, where a plain C string would end.
  const std::string bytes("\xfb\xff\x00 ok", 6);
  EXPECT_EQ(base64_encode(bytes), "+/8AIG9r");
  EXPECT_EQ(base64_decode("+/8AIG9r"), bytes);
  EXPECT_EQ(base64_decode("-_8AIG9r", true), bytes);
  EXPECT_EQ(base64_decode("-_8AIG9r"), std::nullopt);
  EXPECT_EQ(base64_encode("ab"), "YWI=");
  EXPECT_EQ(base64_decode("YWI="), "ab");
  EXPECT_EQ(base64_decode("YWI"), "ab");  // padding may be left out
  // Covers a lone character, misplaced or surplus padding, and whitespace, none of which is
  // skipped.
  for (const char* invalid : {"Y", "YW=I", "YWI==", "Y WI=", "YWI=\n"}) EXPECT_EQ(base64_decode(invalid), std::nullopt) << invalid;
}

TEST(Codec, Md5OfUtf8Bytes) {
  EXPECT_EQ(md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5_hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

// Each UTF-8 byte is escaped separately, so 中 becomes three escapes, and a space becomes %20
// rather than a plus.
TEST(Codec, UrlEncoding) { EXPECT_EQ(url_encode("a b&c=中~"), "a%20b%26c%3D%E4%B8%AD~"); }

}  // namespace
}  // namespace tabrix::api
