#pragma once
// How a failed request reads for the merchant: a Chinese sentence first, the technical text
// (libcurl's words, the HTTP status) kept in brackets for whoever has to look further.
#include <string>
#include <string_view>

namespace tabrix::api {

// A libcurl result code (CURLcode) and its error text, e.g. 56 and "Recv failure: Connection
// reset by peer" -> "连接被重置（Recv failure: Connection reset by peer）".
std::string transport_failure_text(int curl_code, std::string_view detail);

// An HTTP error status, e.g. 503 -> "服务暂时不可用（HTTP 503）".
std::string http_status_failure_text(long status);

}  // namespace tabrix::api
