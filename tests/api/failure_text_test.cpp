// Failed requests read in Chinese, with the technical text kept in brackets.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include "api/failure_text.h"

namespace tabrix::api {
namespace {

// The sentence depends on the code and sometimes on the detail: CURLE_OPERATION_TIMEDOUT reads as
// a connection timeout when the detail starts with "Connection timed out", and as a request
// timeout for "Operation timed out". A code without a sentence of its own, here an FTP one, gets
// the general network failure text.
TEST(FailureText, TransportFailuresGetASentenceAndKeepLibcurlsText) {
  struct Case {
    CURLcode code;
    const char* detail;
    const char* expected;
  };
  const Case cases[] = {
      {CURLE_RECV_ERROR, "Recv failure: Connection reset by peer", "连接被重置（Recv failure: Connection reset by peer）"},
      {CURLE_SEND_ERROR, "Send failure: Connection reset by peer", "连接被重置（Send failure: Connection reset by peer）"},
      {CURLE_COULDNT_CONNECT, "Failed to connect to 127.0.0.1 port 9 after 0 ms: Connection refused",
       "服务器拒绝连接（Failed to connect to 127.0.0.1 port 9 after 0 ms: Connection refused）"},
      {CURLE_COULDNT_RESOLVE_HOST, "Could not resolve host: api.example", "无法解析服务器地址，请检查网络（Could not resolve host: api.example）"},
      {CURLE_OPERATION_TIMEDOUT, "Operation timed out after 45001 milliseconds with 0 bytes received",
       "请求超时（Operation timed out after 45001 milliseconds with 0 bytes received）"},
      {CURLE_OPERATION_TIMEDOUT, "Connection timed out after 45001 milliseconds",
       "连接超时（Connection timed out after 45001 milliseconds）"},
      {CURLE_GOT_NOTHING, "Empty reply from server", "服务器没有返回任何数据（Empty reply from server）"},
      {CURLE_PARTIAL_FILE, "transfer closed with 10 bytes remaining to read",
       "数据未接收完整，连接提前断开（transfer closed with 10 bytes remaining to read）"},
      {CURLE_PEER_FAILED_VERIFICATION, "SSL certificate problem", "服务器证书校验失败（SSL certificate problem）"},
      {CURLE_FTP_WEIRD_PASV_REPLY, "odd", "网络请求失败（odd）"},
      // No error text of its own: libcurl's text for the code.
      {CURLE_GOT_NOTHING, "", "服务器没有返回任何数据（Server returned nothing (no headers, no data)）"},
  };
  // Printing the detail tells apart rows that share a code; it is blank for the row that falls
  // back to libcurl's text.
  for (const Case& c : cases) EXPECT_EQ(transport_failure_text(c.code, c.detail), c.expected) << c.detail;
}

// 503, 401 and 404 have their own sentences. 599 and 418 stand for the remaining codes of their
// class: a 5xx reads as a service error, a 4xx as a refused request. The number stays in brackets
// in both cases.
TEST(FailureText, HttpStatusesGetASentence) {
  EXPECT_EQ(http_status_failure_text(503), "服务暂时不可用（HTTP 503）");
  EXPECT_EQ(http_status_failure_text(401), "登录已失效或未授权，请重新登录（HTTP 401）");
  EXPECT_EQ(http_status_failure_text(404), "服务接口不存在（HTTP 404）");
  EXPECT_EQ(http_status_failure_text(599), "服务出错（HTTP 599）");
  EXPECT_EQ(http_status_failure_text(418), "服务拒绝了请求（HTTP 418）");
}

}  // namespace
}  // namespace tabrix::api
