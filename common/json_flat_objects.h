#pragma once
// Arrays of records of one shape: the same keys in the same order, every value a string
// without escapes, a number, true, false or null, and no blanks between tokens. Such a record
// is read far faster by matching it against the bytes of the first one than token by token: a
// page of a thousand stock records has some thirty thousand values. A record that differs in
// any way is not matched, and the caller reads it token by token instead.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tabrix {

// One value of a matched record.
struct JsonFlatValue {
  enum class Kind : std::uint8_t { String, Number, True, False, Null };
  Kind kind = Kind::Null;
  std::string_view text;  // a string's content between its quotes; a number or literal as written
};

class JsonFlatObjectShape {
 public:
  bool learned() const { return learned_; }
  std::size_t key_count() const { return piece_ends_.size(); }

  // A new shape: add every key in order, as the text wrote it (quotes included), then finish.
  void forget();
  void add_key(std::string_view quoted_key);
  void finish() { learned_ = true; }

  // Matches the object at `at` (its '{'): the offset just past it, with its values in key order
  // in `values`; npos when it differs from the shape. The text must have been checked as UTF-8
  // as a whole: string contents are only searched for quotes, escapes and control characters.
  std::size_t match(std::string_view text, std::size_t at, std::vector<JsonFlatValue>& values) const;

 private:
  // Each key as `{"key":` (the first) or `,"key":`, end to end.
  std::string pieces_;
  std::vector<std::size_t> piece_ends_;
  bool learned_ = false;
};

}  // namespace tabrix
