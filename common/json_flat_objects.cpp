#include "common/json_flat_objects.h"

#include <cstring>

#include "common/json_events.h"

namespace tabrix {

namespace {

// Whether `size` bytes at `a` and `b` are the same; the pieces of a shape are mostly 8 to 24
// bytes, compared a word at a time without a call.
bool same_bytes(const char* a, const char* b, std::size_t size) {
  if (size < 8) return std::memcmp(a, b, size) == 0;
  std::uint64_t x, y;
  for (std::size_t at = 0; at + 8 < size; at += 8) {
    std::memcpy(&x, a + at, 8);
    std::memcpy(&y, b + at, 8);
    if (x != y) return false;
  }
  std::memcpy(&x, a + size - 8, 8);
  std::memcpy(&y, b + size - 8, 8);
  return x == y;
}

}  // namespace

void JsonFlatObjectShape::forget() {
  pieces_.clear();
  piece_ends_.clear();
  slots_.clear();
  learned_ = false;
}

void JsonFlatObjectShape::add_key(std::string_view quoted_key, int slot) {
  pieces_ += piece_ends_.empty() ? '{' : ',';
  pieces_ += quoted_key;
  pieces_ += ':';
  piece_ends_.push_back(pieces_.size());
  slots_.push_back(slot);
}

std::size_t JsonFlatObjectShape::match(std::string_view text, std::size_t at,
                                       std::span<std::string_view> slots) const {
  constexpr std::size_t kNo = std::string_view::npos;
  if (!learned_) return kNo;
  const char* data = text.data();
  const std::size_t size = text.size();
  std::size_t pos = at;
  if (piece_ends_.empty()) return size - pos >= 2 && data[pos] == '{' && data[pos + 1] == '}' ? pos + 2 : kNo;
  std::size_t piece_begin = 0;
  for (std::size_t k = 0; k < piece_ends_.size(); ++k) {
    const std::size_t piece_size = piece_ends_[k] - piece_begin;
    if (size - pos < piece_size + 1 || !same_bytes(data + pos, pieces_.data() + piece_begin, piece_size)) return kNo;
    piece_begin = piece_ends_[k];
    pos += piece_size;
    std::string_view value;
    switch (data[pos]) {
      case '"': {
        const std::size_t end = json_events_detail::find_string_special(data, pos + 1, size);
        if (end >= size || data[end] != '"') return kNo;  // an escape, a control character or no end
        value = std::string_view(data + pos + 1, end - pos - 1);
        pos = end + 1;
        break;
      }
      case 'n':
        if (size - pos < 4 || std::memcmp(data + pos, "null", 4) != 0) return kNo;
        pos += 4;
        break;
      case 't':
        if (size - pos < 4 || std::memcmp(data + pos, "true", 4) != 0) return kNo;
        value = std::string_view(data + pos, 4);
        pos += 4;
        break;
      case 'f':
        if (size - pos < 5 || std::memcmp(data + pos, "false", 5) != 0) return kNo;
        value = std::string_view(data + pos, 5);
        pos += 5;
        break;
      default: {
        const std::size_t end = json_events_detail::scan_number(data, pos, size);
        if (end == kNo) return kNo;
        value = std::string_view(data + pos, end - pos);
        pos = end;
      }
    }
    if (const auto slot = static_cast<std::size_t>(slots_[k]); slot < slots.size()) slots[slot] = value;
  }
  return pos < size && data[pos] == '}' ? pos + 1 : kNo;
}

}  // namespace tabrix
