#pragma once
// The strict JSON grammar (RFC 8259, valid UTF-8; a byte-order mark before the text is
// tolerated) read in one pass, each value handed to a handler as it is read. A reader that keeps
// a few fields of a big answer needs no tree and no tape: it keeps what it wants as it goes.
//
// The handler (every offset counts bytes from the start of the text):
//   Token begin_object(std::size_t at);                       // at: the '{'
//   void end_object(Token, std::uint32_t members, std::size_t end);  // end: just past the '}'
//   Token begin_array(std::size_t at);
//   void end_array(Token, std::uint32_t elements, std::size_t end);
//   void key(std::string_view text, bool unescaped, std::size_t begin, std::size_t end);
//   void string(std::string_view text, bool unescaped, std::size_t begin, std::size_t end);
//   void number(std::string_view text, std::size_t begin);    // as written
//   void literal(JsonLiteral, std::size_t begin, std::size_t end);
// A string's text is a slice of the parsed text unless it held escapes (`unescaped`): then it
// is decoded into the reader's scratch and valid only until the next string or key. begin/end
// span the quotes. A refused text may have handed over some values first.
//
// A handler may also read array elements itself, for speed (json_flat_objects.h):
//   std::size_t read_element(std::string_view text, std::size_t at, int depth);
// At the first byte of an element (there is one; depth: the element's own), it returns the
// offset just past the element after checking it against the same grammar, or npos to have
// the reader read it event by event (then it must have handed over nothing).
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/utf8.h"
#if TABRIX_HAS_SSE2
#include <emmintrin.h>
#endif

namespace tabrix {

enum class JsonLiteral : std::uint8_t { Null, False, True };

// Nesting deeper than this is refused like a syntax error.
inline constexpr int kJsonMaxDepth = 512;

namespace json_events_detail {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The end of the number starting at `pos` (-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?), or
// npos when none starts there; byte by byte.
inline std::size_t scan_number_bytewise(const char* text, std::size_t pos, std::size_t size) {
  const auto at = [&](char c) { return pos < size && text[pos] == c; };
  const auto digits = [&] {
    const std::size_t start = pos;
    while (pos < size && is_digit(text[pos])) ++pos;
    return pos > start;
  };
  if (at('-')) ++pos;
  if (at('0')) {
    ++pos;
  } else if (!digits()) {
    return std::string_view::npos;
  }
  if (at('.')) {
    ++pos;
    if (!digits()) return std::string_view::npos;
  }
  if (at('e') || at('E')) {
    ++pos;
    if (at('+') || at('-')) ++pos;
    if (!digits()) return std::string_view::npos;
  }
  return pos;
}

// The same. Most numbers of an answer are short and have no exponent: they are measured from the
// digits of one 16-byte block, and the rest go byte by byte.
inline std::size_t scan_number(const char* text, std::size_t pos, std::size_t size) {
#if TABRIX_HAS_SSE2
  if (size - pos >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + pos));
    const __m128i from_zero = _mm_sub_epi8(block, _mm_set1_epi8('0'));
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(from_zero, _mm_set1_epi8(9)), from_zero);
    const auto digits = static_cast<unsigned>(_mm_movemask_epi8(digit));  // bit i: byte i is a digit
    unsigned end = text[pos] == '-' ? 1 : 0;
    const int whole = std::countr_one(digits >> end);
    if (whole == 0) return std::string_view::npos;
    end += text[pos + end] == '0' ? 1 : static_cast<unsigned>(whole);  // a leading zero stands alone
    if (end < 16 && text[pos + end] == '.') {
      const int fraction = std::countr_one(digits >> (end + 1));
      if (fraction == 0 && end + 1 < 16) return std::string_view::npos;
      end += 1 + static_cast<unsigned>(fraction);
    }
    // Done unless a run of digits reached the block's end or an exponent follows.
    if (end < 16 && (text[pos + end] | 0x20) != 'e') return pos + end;
  }
#endif
  return scan_number_bytewise(text, pos, size);
}

// Of eight bytes read as one word: a mask with the high bit set in each byte that ends a plain
// run of string text (a quote, a backslash or a control character); zero when all eight are
// plain. In the little-endian order the lowest set bit is always right, bits above it may be
// false alarms.
inline std::uint64_t special_byte_mask(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  const auto zero_bytes = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  const std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHigh;
  return below_space | zero_bytes(word ^ (kOnes * '"')) | zero_bytes(word ^ (kOnes * '\\'));
}

// The offset of the first quote, backslash or control character at or after `pos`, or `size`.
// Bytes of 0x80 and more are plain here: the whole text was checked as UTF-8 before.
inline std::size_t find_string_special(const char* text, std::size_t pos, std::size_t size) {
#if TABRIX_HAS_SSE2
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i last_control = _mm_set1_epi8(0x1F);
  while (size - pos >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + pos));
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(block, last_control), block);
    const __m128i special =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)), control);
    if (const int mask = _mm_movemask_epi8(special)) {
      return pos + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
    }
    pos += 16;
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    while (size - pos >= 8) {
      std::uint64_t word;
      std::memcpy(&word, text + pos, sizeof word);
      if (const std::uint64_t mask = special_byte_mask(word)) {
        return pos + static_cast<std::size_t>(std::countr_zero(mask)) / 8;
      }
      pos += 8;
    }
  }
  for (; pos < size; ++pos) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c == '"' || c == '\\' || c < 0x20) return pos;
  }
  return size;
}

}  // namespace json_events_detail

template <typename Handler>
class JsonEventReader {
 public:
  JsonEventReader(std::string_view json, Handler& handler) : handler_(handler), text_(json.data()), size_(json.size()) {}

  // False when the text is not exactly one JSON value (blanks around it aside).
  bool read() {
    // Checked once here, strings need only look for their quote, escapes and control characters;
    // outside strings any byte of 0x80 or more is refused by the grammar.
    if (!is_valid_utf8(std::string_view(text_, size_))) return false;
    if (std::string_view(text_, size_).starts_with("\xEF\xBB\xBF")) pos_ = 3;
    skip_space();
    if (!read_value(1)) return false;
    skip_space();
    return pos_ == size_;
  }

 private:
  // Called around every token: the common case, no blank at all, is one comparison here and
  // the loop stays out of line.
  void skip_space() {
    if (pos_ < size_ && static_cast<unsigned char>(text_[pos_]) <= ' ') skip_blanks();
  }
  void skip_blanks() {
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
        return depth <= kJsonMaxDepth && read_object(depth);
      case '[':
        return depth <= kJsonMaxDepth && read_array(depth);
      case '"': {
        const std::size_t begin = pos_;
        std::string_view text;
        bool unescaped = false;
        if (!read_string(text, unescaped)) return false;
        handler_.string(text, unescaped, begin, pos_);
        return true;
      }
      case 't':
        return read_literal("true", JsonLiteral::True);
      case 'f':
        return read_literal("false", JsonLiteral::False);
      case 'n':
        return read_literal("null", JsonLiteral::Null);
      default:
        return read_number();
    }
  }

  bool read_object(int depth) {
    const auto token = handler_.begin_object(pos_);
    ++pos_;
    skip_space();
    std::uint32_t members = 0;
    if (at('}')) {
      ++pos_;
      handler_.end_object(token, members, pos_);
      return true;
    }
    for (;;) {
      if (!at('"')) return false;
      const std::size_t begin = pos_;
      std::string_view key;
      bool unescaped = false;
      if (!read_string(key, unescaped)) return false;
      handler_.key(key, unescaped, begin, pos_);
      skip_space();
      if (!at(':')) return false;
      ++pos_;
      skip_space();
      if (!read_value(depth + 1)) return false;
      ++members;
      skip_space();
      if (at('}')) {
        ++pos_;
        handler_.end_object(token, members, pos_);
        return true;
      }
      if (!at(',')) return false;
      ++pos_;
      skip_space();
    }
  }

  bool read_array(int depth) {
    const auto token = handler_.begin_array(pos_);
    ++pos_;
    skip_space();
    std::uint32_t elements = 0;
    if (at(']')) {
      ++pos_;
      handler_.end_array(token, elements, pos_);
      return true;
    }
    for (;;) {
      if (!read_element(depth + 1)) return false;
      ++elements;
      skip_space();
      if (at(']')) {
        ++pos_;
        handler_.end_array(token, elements, pos_);
        return true;
      }
      if (!at(',')) return false;
      ++pos_;
      skip_space();
    }
  }

  bool read_element(int depth) {
    if constexpr (requires { handler_.read_element(std::string_view(), std::size_t{}, depth); }) {
      if (pos_ < size_ && depth <= kJsonMaxDepth) {
        const std::size_t end = handler_.read_element(std::string_view(text_, size_), pos_, depth);
        if (end != std::string_view::npos) {
          pos_ = end;
          return true;
        }
      }
    }
    return read_value(depth);
  }

  bool read_literal(std::string_view word, JsonLiteral literal) {
    if (size_ - pos_ < word.size() || std::memcmp(text_ + pos_, word.data(), word.size()) != 0) return false;
    const std::size_t begin = pos_;
    pos_ += word.size();
    handler_.literal(literal, begin, pos_);
    return true;
  }

  bool read_number() {
    const std::size_t begin = pos_;
    const std::size_t end = json_events_detail::scan_number(text_, pos_, size_);
    if (end == std::string_view::npos) return false;
    pos_ = end;
    handler_.number(std::string_view(text_ + begin, end - begin), begin);
    return true;
  }

  bool read_hex4(char32_t& value) {
    if (size_ - pos_ < 4) return false;
    value = 0;
    for (int k = 0; k < 4; ++k) {
      const int digit = json_events_detail::hex_value(text_[pos_ + static_cast<std::size_t>(k)]);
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

  // At the opening quote; leaves pos_ past the closing one.
  bool read_string(std::string_view& text, bool& unescaped) {
    ++pos_;
    const std::size_t start = pos_;
    // Most strings hold no escape: their text is a slice of the parsed text.
    pos_ = json_events_detail::find_string_special(text_, pos_, size_);
    if (pos_ >= size_) return false;
    if (text_[pos_] == '"') {
      text = std::string_view(text_ + start, pos_ - start);
      unescaped = false;
      ++pos_;
      return true;
    }
    if (text_[pos_] != '\\') return false;  // a control character
    std::string& out = scratch_;
    out.assign(text_ + start, pos_ - start);
    for (;;) {  // at a backslash
      ++pos_;
      if (!read_escape(out)) return false;
      const std::size_t run = pos_;
      pos_ = json_events_detail::find_string_special(text_, pos_, size_);
      if (pos_ >= size_) return false;
      out.append(text_ + run, pos_ - run);
      if (text_[pos_] == '"') break;
      if (text_[pos_] != '\\') return false;
    }
    ++pos_;
    text = out;
    unescaped = true;
    return true;
  }

  Handler& handler_;
  const char* text_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::string scratch_;  // the decoded text of the last string with escapes
};

// Reads one whole JSON text into `handler`; false when it is not one.
template <typename Handler>
bool read_json_events(std::string_view json, Handler& handler) {
  return JsonEventReader<Handler>(json, handler).read();
}

}  // namespace tabrix
