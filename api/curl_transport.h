#pragma once
// The libcurl transport: one share for cookies, DNS and TLS sessions, and one long-lived easy
// handle per thread (sharing the connection cache across threads is not safe in this libcurl).
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "api/api_client.h"

namespace tabrix::api {

class CurlTransport : public HttpTransport {
 public:
  CurlTransport();
  ~CurlTransport() override;
  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  HttpResponse send(const HttpRequest& request) override;
  void recycle(std::string&& body) override;

 private:
  // What one thread keeps: its easy handle and the memory of its last answer's body.
  struct ThreadSlot {
    void* handle = nullptr;
    std::string spare_body;
  };
  ThreadSlot& slot_for_this_thread();

  void* share_ = nullptr;
  std::mutex share_locks_[8];  // one per curl_lock_data kind used
  std::mutex handles_mutex_;
  // A thread that ended leaves its handle here; a new thread with the same id takes it over.
  std::map<std::thread::id, ThreadSlot> handles_;

  friend struct CurlShareLocking;
};

}  // namespace tabrix::api
