#pragma once
// Plain request/answer records between the HTTP server and the bridge's layers,
// so every layer can be tested without a socket.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tabrix::bridge {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Case-insensitive lookup; of repeated headers the last one counts.
std::optional<std::string> find_header(const HeaderList& headers, std::string_view name);
bool has_header(const HeaderList& headers, std::string_view name);
std::string lower_case(std::string_view text);

struct HttpRequest {
  std::string method;  // upper case
  std::string path;
  HeaderList headers;  // in arrival order
  std::string body;
};

struct HttpAnswer {
  int status = 200;
  HeaderList headers;  // content-type travels here too
  std::string body;
};

constexpr const char* kJsonContentType = "application/json; charset=utf-8";

}  // namespace tabrix::bridge
