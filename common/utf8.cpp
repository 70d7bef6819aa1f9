#include "common/utf8.h"

#include <cstdint>
#include <cstring>

#if TABRIX_HAS_SSE2
#include <emmintrin.h>
#endif
// AVX2 is chosen at run time where the processor has it; GCC and Clang build its functions.
#if TABRIX_HAS_SSE2 && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TABRIX_HAS_AVX2_DISPATCH 1
#include <immintrin.h>
#else
#define TABRIX_HAS_AVX2_DISPATCH 0
#endif

namespace tabrix {

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace utf8_detail {

bool is_valid_utf8_bytewise(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t pos = 0;
  while (pos < size) {
    // Plain ASCII eight bytes at a time.
    while (size - pos >= 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes + pos, sizeof word);
      if (word & 0x8080808080808080ULL) break;
      pos += 8;
    }
    if (pos >= size) break;
    const unsigned char lead = bytes[pos];
    if (lead < 0x80) {
      ++pos;
      continue;
    }
    const auto byte = [&](std::size_t k) { return pos + k < size ? bytes[pos + k] : 0; };
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // over-long below U+0800
      if (lead == 0xED) high = 0x9F;  // the surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;   // over-long below U+10000
      if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
      return false;  // a continuation byte alone, C0/C1 (over-long), F5 and above
    }
    if (byte(1) < low || byte(1) > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      if (byte(k) < 0x80 || byte(k) > 0xBF) return false;
    }
    pos += length;
  }
  return true;
}

}  // namespace utf8_detail

#if TABRIX_HAS_SSE2

namespace {

// Checks sixteen bytes at a time, each block against the three bytes before it. Bytes are
// compared as signed where that is one instruction: 0x80..0xBF (continuations) are -128..-65.
class Utf8Blocks {
 public:
  // A block holding some byte of 0x80 or more.
  void check(__m128i block) {
    const __m128i prev1 = _mm_or_si128(_mm_slli_si128(block, 1), _mm_srli_si128(previous_, 15));
    const __m128i prev2 = _mm_or_si128(_mm_slli_si128(block, 2), _mm_srli_si128(previous_, 14));
    const __m128i prev3 = _mm_or_si128(_mm_slli_si128(block, 3), _mm_srli_si128(previous_, 13));
    const __m128i zero = _mm_setzero_si128();
    // A byte must be a continuation exactly when a lead one, two or three bytes before asks for it.
    const __m128i continuation = _mm_cmplt_epi8(block, _mm_set1_epi8(-64));
    const __m128i wanted = _mm_or_si128(
        _mm_or_si128(_mm_subs_epu8(prev1, _mm_set1_epi8(static_cast<char>(0xBF))),
                     _mm_subs_epu8(prev2, _mm_set1_epi8(static_cast<char>(0xDF)))),
        _mm_subs_epu8(prev3, _mm_set1_epi8(static_cast<char>(0xEF))));
    __m128i error = _mm_cmpeq_epi8(continuation, _mm_cmpeq_epi8(wanted, zero));
    // Bytes never seen in UTF-8: C0 and C1 (over-long two-byte forms), F5 and above. (Any
    // byte not zero in error_ marks a fault.)
    error = _mm_or_si128(error, _mm_cmpeq_epi8(_mm_and_si128(block, _mm_set1_epi8(static_cast<char>(0xFE))),
                                               _mm_set1_epi8(static_cast<char>(0xC0))));
    error = _mm_or_si128(error, _mm_subs_epu8(block, _mm_set1_epi8(static_cast<char>(0xF4))));
    // Second bytes out of range: E0 80..9F (over-long), ED A0..BF (surrogates), F0 80..8F
    // (over-long), F4 90..BF (past U+10FFFF).
    const auto after = [&](int lead) { return _mm_cmpeq_epi8(prev1, _mm_set1_epi8(static_cast<char>(lead))); };
    error = _mm_or_si128(error, _mm_and_si128(after(0xE0), _mm_cmplt_epi8(block, _mm_set1_epi8(-96))));
    error = _mm_or_si128(error, _mm_and_si128(after(0xED), _mm_cmpgt_epi8(block, _mm_set1_epi8(-97))));
    error = _mm_or_si128(error, _mm_and_si128(after(0xF0), _mm_cmplt_epi8(block, _mm_set1_epi8(-112))));
    error = _mm_or_si128(error, _mm_and_si128(after(0xF4), _mm_cmpgt_epi8(block, _mm_set1_epi8(-113))));
    error_ = _mm_or_si128(error_, error);
    // Leads in the last three bytes whose sequence runs into the next block.
    unfinished_ = _mm_subs_epu8(block, _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                     static_cast<char>(0xEF), static_cast<char>(0xDF),
                                                     static_cast<char>(0xBF)));
    previous_ = block;
  }

  // A block of plain ASCII: only a sequence left open by the block before is wrong.
  void ascii(__m128i block) {
    error_ = _mm_or_si128(error_, unfinished_);
    unfinished_ = _mm_setzero_si128();
    previous_ = block;
  }

  void next(__m128i block) {
    if (_mm_movemask_epi8(block) == 0) ascii(block);
    else check(block);
  }

  // After the last block: nothing may be left open.
  bool valid() {
    error_ = _mm_or_si128(error_, unfinished_);
    return _mm_movemask_epi8(_mm_cmpeq_epi8(error_, _mm_setzero_si128())) == 0xFFFF;
  }

 private:
  __m128i previous_ = _mm_setzero_si128();
  __m128i unfinished_ = _mm_setzero_si128();
  __m128i error_ = _mm_setzero_si128();
};

#if TABRIX_HAS_AVX2_DISPATCH

// The same check 32 bytes at a time, for processors with AVX2 (chosen at run time: the build
// targets every x86-64). A lane's previous bytes are taken across the two halves of the block.
#define TABRIX_AVX2 __attribute__((target("avx2")))

// Set up by the check itself: vectors of 32 bytes exist only in its AVX2 code, and pass between
// its functions by reference (by value, their calling convention would depend on the target).
struct Utf8Blocks32 {
  __m256i previous, unfinished, error;
};

// As Utf8Blocks::check, on 32 bytes.
TABRIX_AVX2 inline void check_block(Utf8Blocks32& blocks, const __m256i& block) {
  // Each byte with the bytes one, two and three places before it, across the two halves and
  // from the block before at the start.
  const __m256i joined = _mm256_permute2x128_si256(blocks.previous, block, 0x21);
  const __m256i prev1 = _mm256_alignr_epi8(block, joined, 15);
  const __m256i prev2 = _mm256_alignr_epi8(block, joined, 14);
  const __m256i prev3 = _mm256_alignr_epi8(block, joined, 13);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i continuation = _mm256_cmpgt_epi8(_mm256_set1_epi8(-64), block);
  const __m256i wanted = _mm256_or_si256(
      _mm256_or_si256(_mm256_subs_epu8(prev1, _mm256_set1_epi8(static_cast<char>(0xBF))),
                      _mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xDF)))),
      _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xEF))));
  __m256i error = _mm256_cmpeq_epi8(continuation, _mm256_cmpeq_epi8(wanted, zero));
  error = _mm256_or_si256(error, _mm256_cmpeq_epi8(_mm256_and_si256(block, _mm256_set1_epi8(static_cast<char>(0xFE))),
                                                   _mm256_set1_epi8(static_cast<char>(0xC0))));
  error = _mm256_or_si256(error, _mm256_subs_epu8(block, _mm256_set1_epi8(static_cast<char>(0xF4))));
  // Second bytes out of range: E0 80..9F, ED A0..BF, F0 80..8F, F4 90..BF.
  const __m256i after_e0 = _mm256_cmpeq_epi8(prev1, _mm256_set1_epi8(static_cast<char>(0xE0)));
  const __m256i after_ed = _mm256_cmpeq_epi8(prev1, _mm256_set1_epi8(static_cast<char>(0xED)));
  const __m256i after_f0 = _mm256_cmpeq_epi8(prev1, _mm256_set1_epi8(static_cast<char>(0xF0)));
  const __m256i after_f4 = _mm256_cmpeq_epi8(prev1, _mm256_set1_epi8(static_cast<char>(0xF4)));
  error = _mm256_or_si256(error, _mm256_and_si256(after_e0, _mm256_cmpgt_epi8(_mm256_set1_epi8(-96), block)));
  error = _mm256_or_si256(error, _mm256_and_si256(after_ed, _mm256_cmpgt_epi8(block, _mm256_set1_epi8(-97))));
  error = _mm256_or_si256(error, _mm256_and_si256(after_f0, _mm256_cmpgt_epi8(_mm256_set1_epi8(-112), block)));
  error = _mm256_or_si256(error, _mm256_and_si256(after_f4, _mm256_cmpgt_epi8(block, _mm256_set1_epi8(-113))));
  blocks.error = _mm256_or_si256(blocks.error, error);
  constexpr char kAny = -1;
  blocks.unfinished = _mm256_subs_epu8(
      block, _mm256_setr_epi8(kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny,
                              kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny,
                              static_cast<char>(0xEF), static_cast<char>(0xDF), static_cast<char>(0xBF)));
  blocks.previous = block;
}

TABRIX_AVX2 inline void next_block(Utf8Blocks32& blocks, const __m256i& block) {
  if (_mm256_movemask_epi8(block) == 0) {
    blocks.error = _mm256_or_si256(blocks.error, blocks.unfinished);
    blocks.unfinished = _mm256_setzero_si256();
    blocks.previous = block;
  } else {
    check_block(blocks, block);
  }
}

TABRIX_AVX2 bool is_valid_utf8_avx2(std::string_view text) {
  const char* bytes = text.data();
  const std::size_t size = text.size();
  Utf8Blocks32 blocks;
  blocks.previous = blocks.unfinished = blocks.error = _mm256_setzero_si256();
  std::size_t pos = 0;
  for (; size - pos >= 64; pos += 64) {
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + pos));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + pos + 32));
    if (_mm256_movemask_epi8(_mm256_or_si256(first, second)) == 0) {
      blocks.error = _mm256_or_si256(blocks.error, blocks.unfinished);
      blocks.unfinished = _mm256_setzero_si256();
      blocks.previous = second;
    } else {
      check_block(blocks, first);
      check_block(blocks, second);
    }
  }
  // The rest padded with zero bytes, which are ASCII: a sequence cut off by the end is caught.
  if (pos < size) {
    alignas(32) char tail[64] = {};
    std::memcpy(tail, bytes + pos, size - pos);
    next_block(blocks, _mm256_load_si256(reinterpret_cast<const __m256i*>(tail)));
    if (size - pos > 32) next_block(blocks, _mm256_load_si256(reinterpret_cast<const __m256i*>(tail + 32)));
  }
  blocks.error = _mm256_or_si256(blocks.error, blocks.unfinished);
  return _mm256_testz_si256(blocks.error, blocks.error) != 0;
}

#undef TABRIX_AVX2

#endif  // TABRIX_HAS_AVX2_DISPATCH

}  // namespace

namespace utf8_detail {

bool is_valid_utf8_sse2(std::string_view text) {
  const char* bytes = text.data();
  const std::size_t size = text.size();
  Utf8Blocks blocks;
  std::size_t pos = 0;
  for (; size - pos >= 32; pos += 32) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + pos));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + pos + 16));
    if (_mm_movemask_epi8(_mm_or_si128(first, second)) == 0) {
      blocks.ascii(second);
    } else {
      blocks.next(first);
      blocks.next(second);
    }
  }
  // The rest padded with zero bytes, which are ASCII: a sequence cut off by the end is caught.
  if (pos < size) {
    alignas(16) char tail[32] = {};
    std::memcpy(tail, bytes + pos, size - pos);
    blocks.next(_mm_load_si128(reinterpret_cast<const __m128i*>(tail)));
    if (size - pos > 16) blocks.next(_mm_load_si128(reinterpret_cast<const __m128i*>(tail + 16)));
  }
  return blocks.valid();
}

}  // namespace utf8_detail

bool is_valid_utf8(std::string_view text) {
#if TABRIX_HAS_AVX2_DISPATCH
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return is_valid_utf8_avx2(text);
#endif
  return utf8_detail::is_valid_utf8_sse2(text);
}

#else

bool is_valid_utf8(std::string_view text) { return utf8_detail::is_valid_utf8_bytewise(text); }

#endif

}  // namespace tabrix
