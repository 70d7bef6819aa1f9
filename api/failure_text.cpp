/*
 * Words a failed request as a Chinese sentence followed by the technical text in brackets.
 * CurlTransport::send throws the transport form, which exchange_body picks up as the failure text;
 * exchange_body asks for the HTTP form itself when the status is 400 or more. For transport
 * failures the detail text is searched before the code is looked at, since one code can cover
 * several causes.
 */
#include "api/failure_text.h"

#include <curl/curl.h>

namespace tabrix::api {

namespace {

bool mentions(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

std::string_view transport_sentence(int code, std::string_view detail) {
  // The detail tells a reset or refused connection apart from other send and receive failures.
  if (mentions(detail, "reset by peer") || mentions(detail, "Connection reset")) return "连接被重置";
  // Has to come before the switch, where CURLE_COULDNT_CONNECT would give the vaguer sentence.
  if (mentions(detail, "Connection refused")) return "服务器拒绝连接";
  switch (static_cast<CURLcode>(code)) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return "无法解析服务器地址，请检查网络";
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "无法解析代理服务器地址";
    case CURLE_COULDNT_CONNECT:
      return "无法连接服务器";
    case CURLE_OPERATION_TIMEDOUT:
      // The search is case-sensitive, hence two patterns. "Connection timed out after 5000 ms"
      // reads as a connection timeout, "Operation timed out after 30000 ms" as a request timeout.
      return mentions(detail, "Connection timed out") || mentions(detail, "connect") ? "连接超时" : "请求超时";
    case CURLE_SEND_ERROR:
      return "发送数据失败";
    case CURLE_RECV_ERROR:
      return "接收数据失败";
    case CURLE_GOT_NOTHING:
      return "服务器没有返回任何数据";
    case CURLE_PARTIAL_FILE:
      return "数据未接收完整，连接提前断开";
    case CURLE_WEIRD_SERVER_REPLY:
      return "服务器的应答无法识别";
    case CURLE_SSL_CONNECT_ERROR:
      return "安全连接（SSL）建立失败";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      return "服务器证书校验失败";
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return "服务地址格式不正确，请检查设置";
    case CURLE_TOO_MANY_REDIRECTS:
      return "服务器重定向次数过多";
    case CURLE_OUT_OF_MEMORY:
      return "内存不足";
    default:
      return "网络请求失败";
  }
}

std::string_view status_sentence(long status) {
  switch (status) {
    case 400:
      return "服务拒绝了请求";
    case 401:
      return "登录已失效或未授权，请重新登录";
    case 403:
      return "没有访问权限";
    case 404:
      return "服务接口不存在";
    case 408:
      return "服务器等待请求超时";
    case 429:
      return "请求过于频繁，请稍后再试";
    case 500:
      return "服务内部出错";
    case 502:
      return "服务网关出错";
    case 503:
      return "服务暂时不可用";
    case 504:
      return "服务网关超时";
    default:
      // Unlisted statuses go by their class: 501 reads as a service error, 418 as a refused
      // request.
      return status >= 500 ? "服务出错" : "服务拒绝了请求";
  }
}

}  // namespace

std::string transport_failure_text(int curl_code, std::string_view detail) {
  // With an empty detail, libcurl's general text for the code stands in, both in the brackets and
  // in the search for the sentence.
  const std::string_view shown = detail.empty() ? std::string_view(curl_easy_strerror(static_cast<CURLcode>(curl_code)))
                                                : detail;
  return std::string(transport_sentence(curl_code, shown)) + "（" + std::string(shown) + "）";
}

std::string http_status_failure_text(long status) {
  return std::string(status_sentence(status)) + "（HTTP " + std::to_string(status) + "）";
}

}  // namespace tabrix::api
