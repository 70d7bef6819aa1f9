#pragma once
// UTF-8 writing and checking shared by the JSON reader and the header encoders.
#include <string>
#include <string_view>

// SSE2 is part of every x86-64 processor; other targets take the portable paths.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define TABRIX_HAS_SSE2 1
#else
#define TABRIX_HAS_SSE2 0
#endif

namespace tabrix {

// Appends the UTF-8 encoding of a code point.
void append_utf8(std::string& out, char32_t code_point);

// Whether the text is well-formed UTF-8: every sequence complete, no over-long forms, no
// surrogates, nothing past U+10FFFF. Plain ASCII is passed over a block at a time; 32 bytes
// at a time where the processor has AVX2.
bool is_valid_utf8(std::string_view text);

namespace utf8_detail {
// The same check one sequence at a time: the portable path, and the reference the block-wise
// one is tested against.
bool is_valid_utf8_bytewise(std::string_view text);
#if TABRIX_HAS_SSE2
// Sixteen bytes at a time: the path of processors without AVX2, tested on every machine.
bool is_valid_utf8_sse2(std::string_view text);
#endif
}  // namespace utf8_detail

}  // namespace tabrix
