#include "common/short_copy.h"

#include <gtest/gtest.h>

#include <string>

namespace tabrix {
namespace {

// Every size a field may have, at every alignment: the bytes arrive whole and nothing around
// the target changes.
TEST(ShortCopy, CopiesExactlyTheBytesAskedFor) {
  std::string source;
  for (int i = 0; i < 64; ++i) source += static_cast<char>('A' + i % 26);
  for (std::size_t size = 0; size <= 40; ++size) {
    for (std::size_t offset = 0; offset < 8; ++offset) {
      std::string target(64, '.');
      copy_short(target.data() + 8, source.data() + offset, size);
      EXPECT_EQ(target, std::string(8, '.') + source.substr(offset, size) + std::string(56 - size, '.'))
          << "size " << size << " offset " << offset;
    }
  }
}

}  // namespace
}  // namespace tabrix
