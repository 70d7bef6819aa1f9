#pragma once
// Outside input read into a JSON tree: the tree is copied, compared and printed by recursion,
// one stack frame per level, so a text nested deeper than any real answer or request is
// refused before it becomes a tree.
#include <string_view>

#include "common/json.h"

namespace tabrix {

inline constexpr int kMaxJsonNesting = 512;

// Whether no array or object in the text lies more than `max_depth` levels deep. Strings are
// skipped; the text need not be valid JSON (the parser judges that).
inline bool json_nesting_at_most(std::string_view text, int max_depth = kMaxJsonNesting) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// The tree of outside input; discarded, as for a syntax error, when the text is not JSON or
// nests deeper than `max_depth`.
inline Json parse_outside_json(std::string_view text, int max_depth = kMaxJsonNesting) {
  if (!json_nesting_at_most(text, max_depth)) return Json(Json::value_t::discarded);
  return Json::parse(text, nullptr, /*allow_exceptions=*/false);
}

}  // namespace tabrix
