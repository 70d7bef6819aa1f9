/*
 * Recognises objects that repeat the key bytes of one learned object and picks out their values. A
 * shape is built with forget, add_key for each key in order, then finish; until then match returns
 * npos. Matching alternates between comparing a stored piece and scanning the value behind it,
 * with the event reader's own string and number scanners.
 */
#include "common/json_flat_objects.h"

#include <cstring>

#include "common/json_events.h"

namespace tabrix {

namespace {

std::uint64_t word_at(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

}  // namespace

void JsonFlatObjectShape::forget() {
  text_.clear();
  pieces_.clear();
  learned_ = false;
}

void JsonFlatObjectShape::add_key(std::string_view quoted_key, int slot) {
  Piece piece;
  piece.begin = text_.size();
  text_ += pieces_.empty() ? '{' : ',';
  text_ += quoted_key;
  text_ += ':';
  piece.size = text_.size() - piece.begin;
  piece.slot = slot;
  if (piece.size >= 8) {
    piece.head = word_at(text_.data() + piece.begin);
    // Under 16 bytes a word at offset 8 would run past the piece, so the first word is loaded
    // again; piece_at ignores middle for those sizes.
    piece.middle = word_at(text_.data() + piece.begin + (piece.size >= 16 ? 8 : 0));
    piece.tail = word_at(text_.data() + piece.begin + piece.size - 8);
  }
  pieces_.push_back(piece);
}

std::size_t JsonFlatObjectShape::match(std::string_view text, std::size_t at,
                                       std::span<std::string_view> slots) const {
  return slots.empty() ? match_values<false>(text, at, slots) : match_values<true>(text, at, slots);
}

template <bool kKeepValues>
std::size_t JsonFlatObjectShape::match_values(std::string_view text, std::size_t at,
                                              std::span<std::string_view> slots) const {
  constexpr std::size_t kNo = std::string_view::npos;
  if (!learned_) return kNo;
  const char* data = text.data();
  const std::size_t size = text.size();
  std::size_t pos = at;
  if (pieces_.empty()) return size - pos >= 2 && data[pos] == '{' && data[pos + 1] == '}' ? pos + 2 : kNo;
  // Most pieces are 8 to 24 bytes: two or three words, the last overlapping the one before.
  const auto piece_at = [&](const char* bytes, const Piece& piece) {
    if (piece.size < 8) return std::memcmp(bytes, text_.data() + piece.begin, piece.size) == 0;
    if (((word_at(bytes) ^ piece.head) | (word_at(bytes + piece.size - 8) ^ piece.tail)) != 0) return false;
    if (piece.size <= 16) return true;
    if (word_at(bytes + 8) != piece.middle) return false;
    // For a 30-byte piece the three words cover bytes 0-7, 8-15 and 22-29, leaving memcmp the 6
    // bytes from 16 to 21.
    return piece.size <= 24 || std::memcmp(bytes + 16, text_.data() + piece.begin + 16, piece.size - 24) == 0;
  };
  for (const Piece& piece : pieces_) {
    // The extra byte guarantees that the value's first character can be read.
    if (size - pos < piece.size + 1 || !piece_at(data + pos, piece)) return kNo;
    pos += piece.size;
    std::string_view value;
    const char first = data[pos];
    if (first == '"') {
      const std::size_t end = json_events_detail::find_string_special(data, pos + 1, size);
      if (end >= size || data[end] != '"') return kNo;  // an escape, a control character or no end
      value = std::string_view(data + pos + 1, end - pos - 1);
      pos = end + 1;
    } else if (static_cast<unsigned char>(first - '0') <= 9 || first == '-') {
      // Of 01 only the 0 is taken; the 1 then fails the next piece or the closing brace.
      const std::size_t end = json_events_detail::scan_number(data, pos, size);
      if (end == kNo) return kNo;
      value = std::string_view(data + pos, end - pos);
      pos = end;
    } else if (first == 'n') {
      if (size - pos < 4 || std::memcmp(data + pos, "null", 4) != 0) return kNo;
      pos += 4;
    } else if (first == 't') {
      if (size - pos < 4 || std::memcmp(data + pos, "true", 4) != 0) return kNo;
      value = std::string_view(data + pos, 4);
      pos += 4;
    } else {
      // Every other first byte ends up here too, so a nested object, an array or a blank fails
      // this comparison.
      if (size - pos < 5 || std::memcmp(data + pos, "false", 5) != 0) return kNo;
      value = std::string_view(data + pos, 5);
      pos += 5;
    }
    if constexpr (kKeepValues) {
      // A negative slot converts to a huge index and fails the bound check, which drops the value.
      if (const auto slot = static_cast<std::size_t>(piece.slot); slot < slots.size()) slots[slot] = value;
    }
  }
  // An object with further members has a comma here and is refused.
  return pos < size && data[pos] == '}' ? pos + 1 : kNo;
}

}  // namespace tabrix
