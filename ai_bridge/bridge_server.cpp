/*
 * Joins the HTTP library to the bridge's layers and owns the layers for the life of the server. A
 * request is copied into an HttpRequest, passed through the front layer to the app, and the
 * HttpAnswer is copied back into the library's response. Parts builds the layers, registers the
 * tools and installs the routes before a socket is opened. The front learns the real port once
 * binding succeeds, because its Host check depends on that number.
 */
#include "ai_bridge/bridge_server.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>

#include "ai_bridge/bridge_app.h"
#include "ai_bridge/bridge_front.h"
#include "ai_bridge/bridge_tools.h"
#include "ai_bridge/json_text.h"
#include "ai_bridge/mcp_server.h"
#include "ai_bridge/report_tools.h"
#include "common/http_server.h"
#include "common/log.h"

namespace tabrix::bridge {

namespace {

// Far above any MCP request the tools take; larger bodies are refused before they are read.
constexpr size_t kMaxBodyBytes = 1 << 20;
// Every keep-alive connection holds a pool thread; leave room for many assistants and probes.
constexpr int kWorkerThreads = 64;

HttpRequest from_httplib(const httplib::Request& req) {
  HttpRequest request;
  request.method = req.method.empty() ? "GET" : req.method;
  std::transform(request.method.begin(), request.method.end(), request.method.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  request.path = req.path;
  for (const auto& [name, value] : req.headers) {
    // httplib adds these itself; they are not the client's.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
    request.headers.emplace_back(name, value);
  }
  // Empty on the routes that read the body themselves; their handler fills it in afterwards.
  request.body = req.body;
  return request;
}

void to_httplib(const HttpAnswer& answer, httplib::Response& res) {
  res.status = answer.status;
  std::string content_type;
  for (const auto& [name, value] : answer.headers) {
    std::string lowered = lower_case(name);
    // Held back for set_content, which writes this header itself; setting it here too could send
    // it twice.
    if (lowered == "content-type") content_type = value;
    else if (lowered != "content-length") res.set_header(name, value);  // httplib writes the length itself
  }
  // An answer with neither body nor type, such as the 202 for a notification, gets no content-type
  // header.
  if (!answer.body.empty() || !content_type.empty()) res.set_content(answer.body, content_type);
}

// A refusal before the front layer: a JSON-RPC error body and the CORS headers.
void refuse(int status, httplib::Response& res) {
  res.status = status;
  std::string message = status == 413 ? "Request body too large" : "HTTP error " + std::to_string(status);
  res.set_content(spaced_error_body(-32000, message), kJsonContentType);
  for (const auto& [name, value] : BridgeFront::cors_headers()) {
    // set_header adds to what is there instead of replacing it, so a header already present would
    // otherwise appear twice.
    if (!res.has_header(name.c_str())) res.set_header(name, value);
  }
}

}  // namespace

// Member order matters: app refers to mcp and tools, and the front's callback uses app, so each is
// built after what it needs. Destruction runs backwards, taking http down first and tools after
// the mcp whose handlers refer to it.
struct BridgeServer::Parts {
  BridgeConfig config;
  ReportTools tools;
  McpServer mcp{bridge_identity()};
  BridgeApp app{mcp, tools};
  BridgeFront front;
  HttpServer http{kWorkerThreads};

  // config takes its copy before settings is moved into tools, and the front then reads config,
  // not the emptied settings.
  Parts(BridgeConfig settings, const std::filesystem::path& log_file)
      : config(settings),
        tools(std::move(settings)),
        front(FrontSettings{config.auth_code, config.require_auth_header, log_file, config.host, config.port,
                             config.allowed_origins},
              [this](const HttpRequest& request) { return app.handle(request); }) {
    register_report_tools(mcp, tools);
    install_routes();
  }

  void install_routes() {
    httplib::Server& server = http.server();
    server.set_payload_max_length(kMaxBodyBytes);
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
      to_httplib(front.handle(from_httplib(req)), res);
    };
    // Bodies are read here rather than by the library: it holds a length-less (chunked) body
    // in memory whatever its size, while this reader stops at the limit.
    auto handler_reading_body = [this](const httplib::Request& req, httplib::Response& res,
                                       const httplib::ContentReader& read_content) {
      std::string body;
      bool too_large = false;
      bool complete = read_content([&](const char* data, size_t length) {
        // body never grows past the limit, so the subtraction cannot wrap. With 1,048,000 bytes
        // held, 576 remain of 1,048,576: a piece of 576 is taken, one of 577 stops the reading.
        if (length > kMaxBodyBytes - body.size()) {
          too_large = true;
          return false;
        }
        body.append(data, length);
        return true;
      });
      if (!complete) {
        // The status is already 413 when the library itself refused a declared length; other
        // broken reads become 400.
        refuse(too_large || res.status == 413 ? 413 : 400, res);
        return;
      }
      HttpRequest request = from_httplib(req);
      request.body = std::move(body);
      to_httplib(front.handle(std::move(request)), res);
    };
    const char* any_path = R"(/.*)";
    server.Get(any_path, handler);
    server.Post(any_path, handler_reading_body);
    server.Put(any_path, handler_reading_body);
    server.Patch(any_path, handler_reading_body);
    server.Delete(any_path, handler_reading_body);
    server.Options(any_path, handler);
    // Answers httplib gives itself (an oversized body, a malformed request) still get a JSON-RPC body.
    server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
      // Error answers that already carry a body, from the front layer or from refuse, go out
      // unchanged.
      if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
      refuse(res.status, res);
      return httplib::Server::HandlerResponse::Handled;
    }));
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
      log_line("[HTTP] " + req.remote_addr + ":" + std::to_string(req.remote_port) + " \"" + req.method + " " +
               req.path + " " + req.version + "\" " + std::to_string(res.status));
    });
  }
};

BridgeServer::BridgeServer(BridgeConfig config, std::filesystem::path log_file)
    : parts_(std::make_unique<Parts>(std::move(config), log_file)) {}

BridgeServer::~BridgeServer() { stop(); }

int BridgeServer::start(std::optional<int> port) {
  int bound = parts_->http.start(parts_->config.host, port.value_or(parts_->config.port));
  // A failed bind returns a value that is not positive and leaves the front's port as it was.
  if (bound > 0) parts_->front.set_port(bound);
  return bound;
}

bool BridgeServer::serve_blocking(const std::function<void()>& on_bound) {
  return parts_->http.listen_blocking(parts_->config.host, parts_->config.port, [&](int bound) {
    // Set before on_bound runs, so a client that reacts to the announcement already meets the
    // right Host check.
    parts_->front.set_port(bound);
    if (on_bound) on_bound();
  });
}

void BridgeServer::stop() {
  if (parts_) parts_->http.stop();
}

int BridgeServer::port() const { return parts_->http.port(); }

bool wants_bridge(int argc, char** argv) {
  // Starts at 1 to skip the program name.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--mcp-bridge") return true;
  }
  return false;
}

}  // namespace tabrix::bridge
