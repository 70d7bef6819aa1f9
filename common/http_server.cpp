#include "common/http_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <vector>

namespace tabrix {

namespace {

// The library serves each connection on one pool thread for as long as the connection stays
// open, idle keep-alive time included. With a fixed pool, a few dozen connections that never
// send a request (or stop half-way) leave every later client waiting in the queue; this pool
// starts another thread whenever a connection would wait, up to `most`, and keeps it.
class GrowingThreadPool final : public httplib::TaskQueue {
 public:
  GrowingThreadPool(size_t ready, size_t most) : most_(std::max(ready, most)) {
    std::lock_guard lock(mutex_);
    while (threads_.size() < ready) spawn_locked();
  }

  void enqueue(std::function<void()> job) override {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
      if (!shutdown_ && jobs_.size() > waiting_ && threads_.size() < most_) spawn_locked();
    }
    wake_.notify_one();
  }

  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      shutdown_ = true;  // no thread is started after this, so threads_ no longer changes
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

 private:
  void spawn_locked() {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // Out of threads: the job waits for a running one, as with a fixed pool.
    }
  }

  void work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        ++waiting_;
        wake_.wait(lock, [this] { return !jobs_.empty() || shutdown_; });
        --waiting_;
        if (jobs_.empty()) return;  // shut down with nothing left to do
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  const size_t most_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  size_t waiting_ = 0;
  bool shutdown_ = false;
};

}  // namespace

HttpServer::HttpServer(int worker_threads, int max_worker_threads) : server_(std::make_unique<httplib::Server>()) {
  server_->set_tcp_nodelay(true);
  server_->set_keep_alive_max_count(100000);
  server_->set_keep_alive_timeout(30);
  server_->new_task_queue = [worker_threads, max_worker_threads] {
    return new GrowingThreadPool(static_cast<size_t>(worker_threads), static_cast<size_t>(max_worker_threads));
  };
  // The library's default also sets SO_REUSEPORT, which lets a second server bind a port that
  // is in use and silently share it; a busy port must fail the bind instead.
  server_->set_socket_options([this](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listen_socket_ = sock;
  });
}

HttpServer::~HttpServer() { stop(); }

httplib::Server& HttpServer::server() { return *server_; }

int HttpServer::bind(const std::string& host, int port) {
  int bound = port == 0 ? server_->bind_to_any_port(host) : (server_->bind_to_port(host, port) ? port : -1);
  // The library listens with a backlog of 5: many clients connecting at once overflow it and
  // their first request fails. Listening again on the bound socket raises the backlog.
  if (bound > 0 && listen_socket_ >= 0) ::listen(listen_socket_, SOMAXCONN);
  return bound;
}

int HttpServer::start(const std::string& host, int port) {
  int bound = bind(host, port);
  if (bound < 0) return -1;
  port_ = bound;
  thread_ = std::thread([this] { serve(); });
  // listen_after_bind accepts on the already-bound socket: connections made now queue in its backlog.
  return port_;
}

bool HttpServer::listen_blocking(const std::string& host, int port, const std::function<void(int)>& on_bound) {
  int bound = bind(host, port);
  if (bound < 0) return false;
  port_ = bound;
  if (on_bound) on_bound(bound);
  return serve();
}

bool HttpServer::serve() {
  serve_started_ = true;
  bool served = !stop_requested_ && server_->listen_after_bind();
  serve_done_ = true;
  return served;
}

void HttpServer::stop() {
  // The library ignores a stop that comes before its loop runs, and the loop would then
  // never end: flag the stop first, and wait for a loop that has begun to be running.
  stop_requested_ = true;
  if (serve_started_) {
    while (!server_->is_running() && !serve_done_) std::this_thread::yield();
    server_->stop();
  }
  if (thread_.joinable()) thread_.join();
}

}  // namespace tabrix
