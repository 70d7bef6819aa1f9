#pragma once
// Arrays of records of one shape: the same keys in the same order, every value a string
// without escapes, a number, true, false or null, and no blanks between tokens. Such a record
// is read far faster by matching it against the bytes of the first one than token by token: a
// page of a thousand stock records has some thirty thousand values. A record that differs in
// any way is not matched, and the caller reads it token by token instead.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tabrix {

class JsonFlatObjectShape {
 public:
  // A new shape: add every key in order, as the text wrote it (quotes included), with the slot
  // its value goes to (negative: the value is dropped), then finish.
  void forget();
  void add_key(std::string_view quoted_key, int slot);
  void finish() { learned_ = true; }

  // Matches the object at `at` (its '{'): the offset just past it, with each value's text in its
  // key's slot (a string's content between its quotes, a number or literal as written, null as
  // empty; a repeated key's last value stays); slots beyond `slots` are dropped. npos when the
  // object differs from the shape, and then the slots may hold some of its values. The text must
  // have been checked as UTF-8 as a whole: string contents are only searched for quotes,
  // escapes and control characters.
  std::size_t match(std::string_view text, std::size_t at, std::span<std::string_view> slots) const;

 private:
  template <bool kKeepValues>
  std::size_t match_values(std::string_view text, std::size_t at, std::span<std::string_view> slots) const;

  // Each key as `{"key":` (the first) or `,"key":`, and the slot of its value; text_ holds the
  // pieces end to end, and each piece its first, second and last eight bytes.
  struct Piece {
    std::size_t begin = 0, size = 0;
    int slot = -1;
    std::uint64_t head = 0, middle = 0, tail = 0;
  };
  std::string text_;
  std::vector<Piece> pieces_;
  bool learned_ = false;
};

}  // namespace tabrix
