#pragma once
// A JSON text read in one pass (common/json_events.h) into a flat list of values, for answers
// that a JSON tree would change or hold too dearly: every number keeps the text it was written
// with (integers beyond 2^53 and decimals of any length keep their digits), and a page of
// thousands of records costs one list instead of a tree of maps.
//
//   JsonTape tape;
//   if (!tape.parse(body)) ...;                 // not JSON (strict: RFC 8259, valid UTF-8)
//   JsonTape::Value root = tape.root();
//   if (auto records = root.find("records"); records.is_array())
//     records.for_each_element([](JsonTape::Value record) { ... record.find("qty").text() ... });
//
// Values point into the parsed text and into the tape: both must outlive them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_events.h"

namespace tabrix {

class JsonTape {
 public:
  enum class Type : std::uint8_t { Missing, Null, False, True, Number, String, Array, Object };

  class Value {
   public:
    Value() = default;
    Type type() const;
    bool is_missing() const { return type() == Type::Missing; }
    bool is_null() const { return type() == Type::Null; }
    bool is_number() const { return type() == Type::Number; }
    bool is_string() const { return type() == Type::String; }
    bool is_array() const { return type() == Type::Array; }
    bool is_object() const { return type() == Type::Object; }

    // A number as written, a string unescaped, "true"/"false"/"null"; empty for containers.
    std::string_view text() const;
    // The value's own JSON text, as it stands in the parsed text.
    std::string_view source() const;
    // Members of an object or elements of an array.
    std::size_t size() const;
    // The member with this key (the last one when a key repeats); Missing when there is none.
    Value find(std::string_view key) const;

    template <typename F>  // f(Value element)
    void for_each_element(F&& f) const {
      if (!is_array()) return;
      for (std::uint32_t at = index_ + 1; at < end(); at = tape_->entries_[at].end) f(Value(tape_, at));
    }
    template <typename F>  // f(std::string_view key, Value value)
    void for_each_member(F&& f) const {
      if (!is_object()) return;
      for (std::uint32_t at = index_ + 1; at < end(); at = tape_->entries_[at + 1].end)
        f(Value(tape_, at).text(), Value(tape_, at + 1));
    }

   private:
    friend class JsonTape;
    Value(const JsonTape* tape, std::uint32_t index) : tape_(tape), index_(index) {}
    std::uint32_t end() const { return tape_->entries_[index_].end; }

    const JsonTape* tape_ = nullptr;
    std::uint32_t index_ = 0;
  };

  // Reads one whole JSON text; false (and an empty tape) when it is not one. Nesting deeper
  // than kMaxDepth is refused like a syntax error.
  bool parse(std::string_view json);
  Value root() const { return entries_.empty() ? Value() : Value(this, 0); }

  static constexpr int kMaxDepth = kJsonMaxDepth;

 private:
  struct Entry {
    Type type;
    bool text_unescaped;        // the text sits in unescaped_, not in the parsed text
    std::uint32_t end;          // index after this value and everything inside it
    std::uint32_t count;        // members or elements
    std::uint32_t text_begin;   // offset of the text (parsed text or unescaped_)
    std::uint32_t text_length;
    std::uint32_t source_begin; // offsets of the value's own JSON text
    std::uint32_t source_end;
  };
  class Reader;

  std::string_view json_;
  std::vector<Entry> entries_;
  std::string unescaped_;  // strings that held escapes, decoded
};

}  // namespace tabrix
