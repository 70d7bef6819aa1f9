/*
 * Turns the event reader's callbacks into a flat list of entries in text order, and answers
 * queries on it by index. A container's entry comes before its contents and learns its end and
 * count only when it closes; a key is a string entry directly followed by its value. For
 * {"a":[1,2]} the entries are object, key, array, 1, 2: object and array both end at 5, so a walk
 * can step over a whole value at once.
 */
#include "common/json_tape.h"

#include <limits>

#include "common/json_events.h"

namespace tabrix {

// Lays each value read onto the tape.
class JsonTape::Reader {
 public:
  Reader(JsonTape& tape, std::string_view json) : tape_(tape), json_(json.data()) {}

  std::uint32_t begin_object(std::size_t at) { return open(Type::Object, at); }
  void end_object(std::uint32_t index, std::uint32_t members, std::size_t end) { close(index, members, end); }
  std::uint32_t begin_array(std::size_t at) { return open(Type::Array, at); }
  void end_array(std::uint32_t index, std::uint32_t elements, std::size_t end) { close(index, elements, end); }
  void key(std::string_view text, bool unescaped, std::size_t begin, std::size_t end) {
    string(text, unescaped, begin, end);
  }
  void string(std::string_view text, bool unescaped, std::size_t begin, std::size_t end) {
    std::size_t text_begin = 0;
    if (unescaped) {
      // The decoded text sits in the reader's scratch, which the next escaped string overwrites,
      // so it is copied and its offset in unescaped_ kept.
      text_begin = tape_.unescaped_.size();
      tape_.unescaped_.append(text);
    } else {
      text_begin = static_cast<std::size_t>(text.data() - json_);
    }
    add(Type::String, unescaped, text_begin, text.size(), begin, end);
  }
  void number(std::string_view text, std::size_t begin) {
    add(Type::Number, false, begin, text.size(), begin, begin + text.size());
  }
  void literal(JsonLiteral literal, std::size_t begin, std::size_t end) {
    const Type type = literal == JsonLiteral::Null ? Type::Null : literal == JsonLiteral::True ? Type::True : Type::False;
    add(type, false, begin, 0, begin, end);
  }

 private:
  // Offsets fit 32 bits: parse() refuses longer texts, and unescaped text is never longer.
  static std::uint32_t narrow(std::size_t offset) { return static_cast<std::uint32_t>(offset); }

  void add(Type type, bool unescaped, std::size_t text_begin, std::size_t text_length, std::size_t begin,
           std::size_t end) {
    const auto index = narrow(tape_.entries_.size());
    // index + 1 is the final end for a scalar or key; for a container it is a placeholder until
    // close().
    tape_.entries_.push_back({type, unescaped, index + 1, 0, narrow(text_begin), narrow(text_length), narrow(begin),
                              narrow(end)});
  }
  std::uint32_t open(Type type, std::size_t at) {
    const auto index = narrow(tape_.entries_.size());
    add(type, false, at, 0, at, at);
    // The index serves as the token because entries_ may reallocate while the contents are added,
    // which would invalidate a pointer.
    return index;
  }
  void close(std::uint32_t index, std::uint32_t count, std::size_t end) {
    Entry& entry = tape_.entries_[index];
    entry.end = narrow(tape_.entries_.size());
    entry.count = count;
    entry.source_end = narrow(end);
  }

  JsonTape& tape_;
  const char* json_;
};

bool JsonTape::parse(std::string_view json) {
  entries_.clear();
  unescaped_.clear();
  json_ = json;
  Reader reader(*this, json);
  // The length is tested first, so no offset is narrowed for an oversized text. Entry indexes fit
  // as well, since each entry takes up at least one byte of text.
  const bool ok = json.size() < std::numeric_limits<std::uint32_t>::max() && read_json_events(json, reader);
  if (!ok) {
    // A refused text may already have laid down entries; clearing them makes root() Missing.
    entries_.clear();
    unescaped_.clear();
    json_ = {};
  }
  return ok;
}

JsonTape::Type JsonTape::Value::type() const { return tape_ ? tape_->entries_[index_].type : Type::Missing; }

// Literals store no text, so their words are supplied here; the string "null" reads the same as a
// null, and only type() tells them apart.
std::string_view JsonTape::Value::text() const {
  switch (type()) {
    case Type::Null:
      return "null";
    case Type::True:
      return "true";
    case Type::False:
      return "false";
    case Type::Number:
    case Type::String: {
      const Entry& entry = tape_->entries_[index_];
      const std::string_view from = entry.text_unescaped ? std::string_view(tape_->unescaped_) : tape_->json_;
      return from.substr(entry.text_begin, entry.text_length);
    }
    default:
      return {};
  }
}

std::string_view JsonTape::Value::source() const {
  if (!tape_) return {};
  const Entry& entry = tape_->entries_[index_];
  return tape_->json_.substr(entry.source_begin, entry.source_end - entry.source_begin);
}

std::size_t JsonTape::Value::size() const { return tape_ ? tape_->entries_[index_].count : 0; }

JsonTape::Value JsonTape::Value::find(std::string_view key) const {
  Value found;
  // On anything but an object this visits nothing, so find() calls can be chained through Missing
  // values. Each call scans all members.
  for_each_member([&](std::string_view name, Value value) {
    if (name == key) found = value;
  });
  return found;
}

}  // namespace tabrix
