#pragma once
// Copies of a few bytes, as when records are taken apart field by field: thousands of fields of
// 1 to 20 bytes per page, where a call into memcpy costs more than the copy itself.
#include <cstdint>
#include <cstring>

namespace tabrix {

// Copies `size` bytes; the ranges must not overlap. Reads and writes nothing outside them.
inline void copy_short(char* to, const char* from, std::size_t size) {
  const auto ends = [&]<typename Word>(Word) {  // two words that overlap when size < 2 words
    Word first, last;
    std::memcpy(&first, from, sizeof(Word));
    std::memcpy(&last, from + size - sizeof(Word), sizeof(Word));
    std::memcpy(to, &first, sizeof(Word));
    std::memcpy(to + size - sizeof(Word), &last, sizeof(Word));
  };
  if (size > 16) {
    std::memcpy(to, from, size);
  } else if (size >= 8) {
    ends(std::uint64_t{});
  } else if (size >= 4) {
    ends(std::uint32_t{});
  } else if (size > 0) {
    to[0] = from[0];
    to[size / 2] = from[size / 2];
    to[size - 1] = from[size - 1];
  }
}

}  // namespace tabrix
