#pragma once
// UTF-8 writing shared by the JSON reader and the header encoders.
#include <string>

namespace tabrix {

// Appends the UTF-8 encoding of a code point.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace tabrix
