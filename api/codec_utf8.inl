#pragma once
// Inline part of api/codec.h: the UTF-8 walker.

namespace tabrix::api {

template <typename Visit>
void for_each_code_point(std::string_view text, Visit&& visit) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    char32_t code_point = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    bool valid = length != 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      code_point = (code_point << 6) | (next & 0x3F);
    }
    // Reject overlong forms, surrogates and values past U+10FFFF.
    if (valid) {
      static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
      valid = code_point >= kMinimum[length] && code_point <= 0x10FFFF && (code_point < 0xD800 || code_point > 0xDFFF);
    }
    if (valid) {
      visit(code_point, true);
      i += length;
    } else {
      visit(static_cast<char32_t>(lead), false);
      ++i;
    }
  }
}

}  // namespace tabrix::api
