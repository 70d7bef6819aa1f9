#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace tabrix {

// The loopback HTTP server plumbing shared by the stand-in cloud service and the
// AI bridge. Callers register their handler table on `server()` before `start`.
// Tuned for loopback use: TCP_NODELAY, long keep-alive, a larger worker pool.
// Each open connection holds a worker thread; `worker_threads` start at once, more (up to
// `max_worker_threads`) start when connections would otherwise wait for one.
class HttpServer {
 public:
  explicit HttpServer(int worker_threads = 32, int max_worker_threads = 512);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  httplib::Server& server();

  // Binds host:port (port 0 = any free port) and serves on a background thread.
  // Returns the bound port, or -1 when binding failed.
  int start(const std::string& host, int port);
  // Binds and serves on the calling thread until stop(); returns false when binding failed.
  bool listen_blocking(const std::string& host, int port, const std::function<void(int)>& on_bound = {});
  void stop();
  int port() const { return port_; }

 private:
  int bind(const std::string& host, int port);
  bool serve();

  std::unique_ptr<httplib::Server> server_;
  int listen_socket_ = -1;
  std::atomic<bool> stop_requested_{false};
  std::atomic<bool> serve_started_{false};
  std::atomic<bool> serve_done_{false};
  std::thread thread_;
  int port_ = -1;
};

}  // namespace tabrix
