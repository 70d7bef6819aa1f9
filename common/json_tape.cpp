#include "common/json_tape.h"

#include <limits>

#include "common/utf8.h"

namespace tabrix {

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

class JsonTape::Reader {
 public:
  Reader(JsonTape& tape, std::string_view json) : tape_(tape), text_(json.data()), size_(json.size()) {}

  bool read_document() {
    // A byte-order mark before the text is tolerated, as by the client's other JSON reader.
    if (std::string_view(text_, size_).starts_with("\xEF\xBB\xBF")) pos_ = 3;
    skip_space();
    if (!read_value(1)) return false;
    skip_space();
    return pos_ == size_;
  }

 private:
  std::uint32_t add(Type type) {
    const auto index = static_cast<std::uint32_t>(tape_.entries_.size());
    const auto here = static_cast<std::uint32_t>(pos_);
    tape_.entries_.push_back({type, false, index + 1, 0, here, 0, here, here});
    return index;
  }
  void close(std::uint32_t index) {
    Entry& entry = tape_.entries_[index];
    entry.end = static_cast<std::uint32_t>(tape_.entries_.size());
    entry.source_end = static_cast<std::uint32_t>(pos_);
  }

  void skip_space() {
    while (pos_ < size_) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
      ++pos_;
    }
  }
  bool at(char c) const { return pos_ < size_ && text_[pos_] == c; }

  bool read_value(int depth) {
    if (pos_ >= size_) return false;
    switch (text_[pos_]) {
      case '{':
        return depth <= kMaxDepth && read_object(depth);
      case '[':
        return depth <= kMaxDepth && read_array(depth);
      case '"':
        return read_string(add(Type::String));
      case 't':
        return read_literal("true", Type::True);
      case 'f':
        return read_literal("false", Type::False);
      case 'n':
        return read_literal("null", Type::Null);
      default:
        return read_number();
    }
  }

  bool read_object(int depth) {
    const std::uint32_t index = add(Type::Object);
    ++pos_;
    skip_space();
    if (at('}')) {
      ++pos_;
      close(index);
      return true;
    }
    for (;;) {
      if (!at('"') || !read_string(add(Type::String))) return false;
      skip_space();
      if (!at(':')) return false;
      ++pos_;
      skip_space();
      if (!read_value(depth + 1)) return false;
      ++tape_.entries_[index].count;
      skip_space();
      if (at('}')) {
        ++pos_;
        close(index);
        return true;
      }
      if (!at(',')) return false;
      ++pos_;
      skip_space();
    }
  }

  bool read_array(int depth) {
    const std::uint32_t index = add(Type::Array);
    ++pos_;
    skip_space();
    if (at(']')) {
      ++pos_;
      close(index);
      return true;
    }
    for (;;) {
      if (!read_value(depth + 1)) return false;
      ++tape_.entries_[index].count;
      skip_space();
      if (at(']')) {
        ++pos_;
        close(index);
        return true;
      }
      if (!at(',')) return false;
      ++pos_;
      skip_space();
    }
  }

  bool read_literal(std::string_view word, Type type) {
    if (std::string_view(text_ + pos_, size_ - pos_).substr(0, word.size()) != word) return false;
    const std::uint32_t index = add(type);
    pos_ += word.size();
    close(index);
    return true;
  }

  bool read_digits() {
    const std::size_t start = pos_;
    while (pos_ < size_ && is_digit(text_[pos_])) ++pos_;
    return pos_ > start;
  }

  bool read_number() {
    const std::uint32_t index = add(Type::Number);
    if (at('-')) ++pos_;
    if (at('0')) {
      ++pos_;
    } else if (!read_digits()) {
      return false;
    }
    if (at('.')) {
      ++pos_;
      if (!read_digits()) return false;
    }
    if (at('e') || at('E')) {
      ++pos_;
      if (at('+') || at('-')) ++pos_;
      if (!read_digits()) return false;
    }
    Entry& entry = tape_.entries_[index];
    entry.text_length = static_cast<std::uint32_t>(pos_) - entry.text_begin;
    close(index);
    return true;
  }

  // One UTF-8 sequence starting with a byte of 0x80 or more: well-formed, no surrogates, no
  // over-long forms, nothing past U+10FFFF.
  bool skip_multibyte() {
    const auto byte = [this](std::size_t k) { return static_cast<unsigned char>(pos_ + k < size_ ? text_[pos_ + k] : 0); };
    const unsigned char lead = byte(0);
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (byte(1) < low || byte(1) > high) return false;
    for (int k = 2; k < length; ++k)
      if (byte(static_cast<std::size_t>(k)) < 0x80 || byte(static_cast<std::size_t>(k)) > 0xBF) return false;
    pos_ += static_cast<std::size_t>(length);
    return true;
  }

  bool read_hex4(char32_t& value) {
    if (size_ - pos_ < 4) return false;
    value = 0;
    for (int k = 0; k < 4; ++k) {
      const int digit = hex_value(text_[pos_ + static_cast<std::size_t>(k)]);
      if (digit < 0) return false;
      value = value * 16 + static_cast<char32_t>(digit);
    }
    pos_ += 4;
    return true;
  }

  // After the backslash of an escape; appends the decoded character.
  bool read_escape(std::string& out) {
    if (pos_ >= size_) return false;
    const char kind = text_[pos_++];
    switch (kind) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return false;
    }
    char32_t cp = 0;
    if (!read_hex4(cp)) return false;
    if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a low surrogate alone
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      char32_t low = 0;
      if (size_ - pos_ < 2 || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') return false;
      pos_ += 2;
      if (!read_hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, cp);
    return true;
  }

  bool read_string(std::uint32_t index) {
    ++pos_;  // the opening quote
    const std::size_t start = pos_;
    // Most strings hold no escape: their text is a slice of the parsed text.
    for (;;) {
      if (pos_ >= size_) return false;
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        Entry& entry = tape_.entries_[index];
        entry.text_begin = static_cast<std::uint32_t>(start);
        entry.text_length = static_cast<std::uint32_t>(pos_ - start);
        ++pos_;
        close(index);
        return true;
      }
      if (c == '\\') break;
      if (c < 0x20) return false;
      if (c < 0x80) {
        ++pos_;
      } else if (!skip_multibyte()) {
        return false;
      }
    }
    std::string& out = tape_.unescaped_;
    const std::size_t begin = out.size();
    out.append(text_ + start, pos_ - start);
    for (;;) {
      if (pos_ >= size_) return false;
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') break;
      if (c == '\\') {
        ++pos_;
        if (!read_escape(out)) return false;
      } else if (c < 0x20) {
        return false;
      } else if (c < 0x80) {
        out += static_cast<char>(c);
        ++pos_;
      } else {
        const std::size_t sequence = pos_;
        if (!skip_multibyte()) return false;
        out.append(text_ + sequence, pos_ - sequence);
      }
    }
    if (out.size() > std::numeric_limits<std::uint32_t>::max()) return false;
    Entry& entry = tape_.entries_[index];
    entry.text_unescaped = true;
    entry.text_begin = static_cast<std::uint32_t>(begin);
    entry.text_length = static_cast<std::uint32_t>(out.size() - begin);
    ++pos_;
    close(index);
    return true;
  }

  JsonTape& tape_;
  const char* text_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

bool JsonTape::parse(std::string_view json) {
  entries_.clear();
  unescaped_.clear();
  json_ = json;
  const bool ok = json.size() < std::numeric_limits<std::uint32_t>::max() && Reader(*this, json).read_document();
  if (!ok) {
    entries_.clear();
    unescaped_.clear();
    json_ = {};
  }
  return ok;
}

JsonTape::Type JsonTape::Value::type() const { return tape_ ? tape_->entries_[index_].type : Type::Missing; }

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
  for_each_member([&](std::string_view name, Value value) {
    if (name == key) found = value;
  });
  return found;
}

}  // namespace tabrix
