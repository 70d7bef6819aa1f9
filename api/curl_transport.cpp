#include "api/curl_transport.h"

#include <curl/curl.h>

#include <stdexcept>

#include "api/failure_text.h"
#include "api/headers.h"

namespace tabrix::api {

struct CurlShareLocking {
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* owner) {
    static_cast<CurlTransport*>(owner)->share_locks_[static_cast<size_t>(data) % 8].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* owner) {
    static_cast<CurlTransport*>(owner)->share_locks_[static_cast<size_t>(data) % 8].unlock();
  }
};

namespace {
void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Where a body goes. Its announced length is reserved at the first bytes, so a big answer is
// not copied again and again as it grows.
struct BodyTarget {
  CURL* curl;
  std::string* body;
};
constexpr curl_off_t kLargestReservedBody = 64 << 20;  // a larger announcement is not trusted up front
// Big answers (a stock page is some 600 KB) arrive in a few reads instead of forty: on a
// virtual machine each system call costs as much as parsing kilobytes.
constexpr long kReceiveBufferBytes = 512 * 1024;

size_t collect_body(char* data, size_t size, size_t count, void* target) {
  auto& into = *static_cast<BodyTarget*>(target);
  if (into.body->empty()) {
    curl_off_t announced = -1;
    if (curl_easy_getinfo(into.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK && announced > 0 &&
        announced <= kLargestReservedBody) {
      into.body->reserve(static_cast<size_t>(announced));
    }
  }
  into.body->append(data, size * count);
  return size * count;
}

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  void add(const std::string& line) {
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (!next) throw std::runtime_error("out of memory building request headers");
    list = next;
  }
};
}  // namespace

CurlTransport::CurlTransport() {
  global_init_once();
  CURLSH* share = curl_share_init();
  if (!share) throw std::runtime_error("curl_share_init failed");
  curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &CurlShareLocking::lock);
  curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &CurlShareLocking::unlock);
  curl_share_setopt(share, CURLSHOPT_USERDATA, this);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  share_ = share;
}

CurlTransport::~CurlTransport() {
  for (auto& [id, slot] : handles_) curl_easy_cleanup(static_cast<CURL*>(slot.handle));
  curl_share_cleanup(static_cast<CURLSH*>(share_));
}

CurlTransport::ThreadSlot& CurlTransport::slot_for_this_thread() {
  std::lock_guard lock(handles_mutex_);
  ThreadSlot& slot = handles_[std::this_thread::get_id()];  // map nodes stay where they are
  if (!slot.handle) {
    slot.handle = curl_easy_init();
    if (!slot.handle) throw std::runtime_error("curl_easy_init failed");
  }
  return slot;
}

void CurlTransport::recycle(std::string&& body) {
  ThreadSlot& slot = slot_for_this_thread();
  if (body.capacity() > slot.spare_body.capacity()) slot.spare_body = std::move(body);
}

HttpResponse CurlTransport::send(const HttpRequest& request) {
  ThreadSlot& slot = slot_for_this_thread();
  CURL* curl = static_cast<CURL*>(slot.handle);
  // Reset options but keep the handle's open connections.
  curl_easy_reset(curl);

  HeaderList headers;
  for (const auto& [name, value] : request.headers) {
    const std::string bytes = header_wire_bytes(value);
    // "name;" is libcurl's way of sending a header with an empty value.
    headers.add(bytes.empty() ? name + ";" : name + ": " + bytes);
  }
  headers.add("Expect:");

  HttpResponse response;
  response.body = std::move(slot.spare_body);
  response.body.clear();
  BodyTarget body_target{curl, &response.body};
  char error_text[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_SHARE, static_cast<CURLSH*>(share_));
  curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // cookie engine on, nothing loaded from disk
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body_target);
  if (request.method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }

  const CURLcode result = curl_easy_perform(curl);
  // The header list dies with this call: the handle must not keep pointing at it.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  if (result != CURLE_OK) {
    throw std::runtime_error(transport_failure_text(result, error_text));
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

}  // namespace tabrix::api
