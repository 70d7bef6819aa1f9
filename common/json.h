#pragma once
#include <nlohmann/json.hpp>

namespace tabrix {
// Key order matters in requests, saved files and report rows: always the ordered flavour.
using Json = nlohmann::ordered_json;
}  // namespace tabrix
