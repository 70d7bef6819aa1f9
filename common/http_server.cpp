#include "common/http_server.h"

#include <httplib.h>

namespace tabrix {

HttpServer::HttpServer(int worker_threads) : server_(std::make_unique<httplib::Server>()) {
  server_->set_tcp_nodelay(true);
  server_->set_keep_alive_max_count(100000);
  server_->set_keep_alive_timeout(30);
  server_->new_task_queue = [worker_threads] { return new httplib::ThreadPool(static_cast<size_t>(worker_threads)); };
}

HttpServer::~HttpServer() { stop(); }

httplib::Server& HttpServer::server() { return *server_; }

int HttpServer::start(const std::string& host, int port) {
  int bound = port == 0 ? server_->bind_to_any_port(host) : (server_->bind_to_port(host, port) ? port : -1);
  if (bound < 0) return -1;
  port_ = bound;
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // listen_after_bind accepts on the already-bound socket: connections made now queue in its backlog.
  return port_;
}

bool HttpServer::listen_blocking(const std::string& host, int port, const std::function<void(int)>& on_bound) {
  int bound = port == 0 ? server_->bind_to_any_port(host) : (server_->bind_to_port(host, port) ? port : -1);
  if (bound < 0) return false;
  port_ = bound;
  if (on_bound) on_bound(bound);
  return server_->listen_after_bind();
}

void HttpServer::stop() {
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace tabrix
