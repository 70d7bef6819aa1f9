// Requests no assistant would send: each gets a clean HTTP answer (a JSON-RPC error where the
// bridge writes the body), the process survives, and a well-behaved client is served meanwhile.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "ai_bridge/bridge_server.h"
#include "common/json.h"
#include "running_bridge_fixture.h"

namespace tabrix::bridge {
namespace {
using testing::TempDir;

// A plain TCP connection to the bridge, for bytes no HTTP client library would write.
class HostileConnection {
 public:
  // A constructor cannot report failure through ASSERT, so the outcome of connect is kept for
  // connected(), which the tests check.
  explicit HostileConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A bound on every read, so a bridge that hangs fails the test instead of stalling it.
    timeval limit{20, 0};
    // Set before connect, because on Linux the send limit also bounds how long connect may block.
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~HostileConnection() { ::close(fd_); }
  // A copy would hold the same descriptor, and the second destructor would close a number that may
  // by then belong to another socket.
  HostileConnection(const HostileConnection&) = delete;
  HostileConnection& operator=(const HostileConnection&) = delete;

  bool connected() const { return connected_; }

  // Sends what it can; the bridge may refuse and close before it has read everything.
  void send_all(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
      // closed connection into an error return; otherwise SIGPIPE would end the whole test
      // program.
      ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }

  // Reads one answer: the head, then as many body bytes as Content-Length says.
  std::string read_answer() {
    std::string data;
    char buffer[4096];
    // npos means that the head is not complete yet, so the loop keeps reading until the blank line
    // has shown up.
    size_t wanted = std::string::npos;
    while (wanted == std::string::npos || data.size() < wanted) {
      ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      // Close, error and time-out all end the reading, and what has arrived so far is returned. An
      // empty text then becomes status 0 in answer_status.
      if (n <= 0) break;
      data.append(buffer, static_cast<size_t>(n));
      size_t head_end = data.find("\r\n\r\n");
      if (wanted == std::string::npos && head_end != std::string::npos) {
        std::string head = httplib_lower(data.substr(0, head_end));
        size_t length_at = head.find("content-length:");
        // 15 is the length of "content-length:"; stoul skips the blank and stops at the line end.
        // With the blank line found at 120 and a length of 45, wanted is 120 + 4 + 45 = 169.
        // Without the header the answer counts as complete after its head.
        size_t length = length_at == std::string::npos ? 0 : std::stoul(head.substr(length_at + 15));
        wanted = head_end + 4 + length;
      }
    }
    return data;
  }

 private:
  static std::string httplib_lower(std::string text) {
    // The cast to unsigned char matters because std::tolower is undefined for negative values,
    // which bytes above 0x7f would be where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }
  int fd_;
  bool connected_ = false;
};

// "HTTP/1.1 " takes 9 characters and the status the next 3, so 12 is the least length that can be
// read. 0 stands for no usable answer and matches none of the expected statuses.
int answer_status(const std::string& answer) {
  if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.size() < 12) return 0;
  return std::stoi(answer.substr(9, 3));
}

std::string answer_body(const std::string& answer) {
  size_t head_end = answer.find("\r\n\r\n");
  return head_end == std::string::npos ? std::string() : answer.substr(head_end + 4);
}

// Builds a complete POST with the right code and a true Content-Length, so a case differs from a
// good request only in what it passes in. extra_headers go in verbatim and each must end in CRLF.
// They follow the fixed ones, so an Accept given there is a second Accept header. Connection:
// close has the bridge end the connection after its answer.
std::string hostile_post(const std::string& body, const std::string& extra_headers,
                 const std::string& content_type = "application/json") {
  return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer 5170\r\nAccept: application/json\r\n"
         "Content-Type: " + content_type + "\r\n" + extra_headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Depth 2 with "[" and "]" gives [[1]]. The text is balanced, so a refusal is due to the depth and
// not to broken JSON.
std::string nested_text(const std::string& open, const std::string& close, int depth, const std::string& inner = "1") {
  std::string text;
  for (int i = 0; i < depth; ++i) text += open;
  text += inner;
  for (int i = 0; i < depth; ++i) text += close;
  return text;
}

// A valid call without arguments. It serves both as the well-behaved request and as the body of
// cases whose only fault lies in the headers.
const std::string kHostileStoresCall = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"list_local_stores"}})";

class BridgeHostileTest : public testing::RunningBridgeTest {
 protected:
  // The assistant that behaves: a tool call answered with the stores.
  void expect_well_behaved_client_served() {
    // A new client, and so a new connection, on each call: the bridge has to accept and serve it
    // now. The limits turn a starved bridge into a failed request within seconds.
    httplib::Client client("127.0.0.1", port_);
    client.set_connection_timeout(10, 0);
    client.set_read_timeout(10, 0);
    auto res = client.Post("/mcp", {{"Authorization", "Bearer 5170"}}, kHostileStoresCall, "application/json");
    ASSERT_TRUE(res) << "no answer: " << httplib::to_string(res.error());
    ASSERT_EQ(res->status, 200);
    Json answer = Json::parse(res->body);
    // A tool that fails still answers with HTTP 200 and sets isError, so the status alone would
    // not show it.
    EXPECT_EQ(answer["result"]["isError"], false);
  }

  // One request on one connection. The check is EXPECT because ASSERT returns without a value and
  // cannot be used in a function that returns a string.
  std::string exchange(const std::string& request) {
    HostileConnection connection(port_);
    EXPECT_TRUE(connection.connected());
    connection.send_all(request);
    return connection.read_answer();
  }
};

// request holds the raw bytes as they go onto the wire; name appears in the failure message.
struct HostileCase {
  const char* name;
  std::string request;
  int status;
  int rpc_code;  // 0: the answer need not carry a JSON-RPC error body
};

// The refusals come from different layers: size limits, the JSON parser, content type, access
// code, Host and Origin, and the HTTP parser itself. Only the last kind has no JSON-RPC body to
// check.
TEST_F(BridgeHostileTest, EveryHostileRequestGetsACleanAnswerAndOthersAreStillServed) {
  // 2 << 20 is 2097152 bytes, or 200000 in hexadecimal. That is the chunk size written in the
  // chunked case below, so changing one means changing the other.
  const std::string big(2 << 20, 'x');
  const std::vector<HostileCase> cases = {
      {"body over the limit", hostile_post(R"({"a":")" + big + R"("})", ""), 413, -32000},
      {"length claimed far over the limit",
       "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer 5170\r\nContent-Type: application/json\r\n"
       "Content-Length: 99999999999\r\n\r\n{}",
       413, -32000},
      {"chunked body over the limit",
       "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer 5170\r\nContent-Type: application/json\r\n"
       "Transfer-Encoding: chunked\r\n\r\n200000\r\n" + big.substr(0, 0x200000) + "\r\n0\r\n\r\n",
       413, -32000},
      {"arrays nested 100000 deep", hostile_post(nested_text("[", "]", 100000), ""), 400, -32700},
      {"objects nested 100000 deep in the params",
       hostile_post(R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"a":)" + nested_text(R"({"a":)", "}", 100000) + "}}", ""),
       400, -32700},
      {"arrays nested deep in the tool arguments",
       hostile_post(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"data_coverage","arguments":{"start":)" +
                nested_text("[", "]", 60000) + "}}}", ""),
       400, -32700},
      {"invalid UTF-8 in a string", hostile_post("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"p\xff\xfeing\"}", ""), 400, -32700},
      {"invalid UTF-8 in the path and a header",
       "GET /mc\xff\xfe HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer 5170\r\nX-Note: \xc3\x28\r\n"
       "Connection: close\r\n\r\n",
       404, -32000},
      {"overlong UTF-8 in a tool argument",
       hostile_post("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"data_coverage\","
            "\"arguments\":{\"start\":\"\xc0\xaf\",\"end\":\"2024-01-01\"}}}",
            ""),
       400, -32700},
      {"text content type", hostile_post(kHostileStoresCall, "", "text/plain"), 415, -32000},
      {"form content type", hostile_post("a=1&b=2", "", "application/x-www-form-urlencoded"), 415, -32000},
      {"no JSON accepted", hostile_post(kHostileStoresCall, "Accept: text/html\r\n"), 200, 0},
      {"missing access code",
       "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(kHostileStoresCall.size()) + "\r\nConnection: close\r\n\r\n" + kHostileStoresCall,
       401, -32001},
      {"wrong access code",
       "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer 5171\r\nContent-Type: application/json\r\n"
       "Content-Length: " + std::to_string(kHostileStoresCall.size()) + "\r\nConnection: close\r\n\r\n" + kHostileStoresCall,
       401, -32001},
      {"access code with a longer tail",
       "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Auth-Code: 51700\r\nContent-Type: application/json\r\n"
       "Content-Length: " + std::to_string(kHostileStoresCall.size()) + "\r\nConnection: close\r\n\r\n" + kHostileStoresCall,
       401, -32001},
      {"foreign Host (DNS rebinding)",
       "GET /health HTTP/1.1\r\nHost: attacker.example:" + std::string("80") + "\r\nConnection: close\r\n\r\n", 403,
       -32000},
      {"no Host at all", "GET /health HTTP/1.1\r\nConnection: close\r\n\r\n", 403, -32000},
      {"foreign Origin", hostile_post(kHostileStoresCall, "Origin: https://evil.example\r\n"), 403, -32000},
      {"opaque Origin of a sandboxed page", hostile_post(kHostileStoresCall, "Origin: null\r\n"), 403, -32000},
      {"not a request line", "GARBAGE\r\n\r\n", 400, 0},
      {"header line over 8 KiB",
       "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Long: " + std::string(20000, 'a') + "\r\nConnection: close\r\n\r\n",
       400, 0},
      {"path over 8 KiB", "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 414, 0},
  };
  for (const HostileCase& hostile : cases) {
    SCOPED_TRACE(hostile.name);
    std::string answer = exchange(hostile.request);
    // Fatal, as the body of an answer with the wrong status would only add confusing follow-up
    // failures. It also ends the loop, so later cases do not run.
    ASSERT_EQ(answer_status(answer), hostile.status) << answer.substr(0, 300);
    if (hostile.rpc_code != 0) {
      // The last argument turns exceptions off: a body that is not JSON becomes a discarded value,
      // fails is_object and is printed, where a throw would lose the text.
      Json body = Json::parse(answer_body(answer), nullptr, false);
      ASSERT_TRUE(body.is_object()) << answer_body(answer).substr(0, 300);
      EXPECT_EQ(body["jsonrpc"], "2.0");
      EXPECT_EQ(body["error"]["code"], hostile.rpc_code);
    }
    // Asked after each case, so a request that damages the bridge is named by its own trace and
    // not noticed only at the end.
    expect_well_behaved_client_served();
  }
}

TEST_F(BridgeHostileTest, IdleAndHalfSentConnectionsDoNotStarveOtherClients) {
  // Far more connections than the bridge keeps workers for: some never send a byte, some
  // stop in the middle of their request line or their body.
  std::vector<std::unique_ptr<HostileConnection>> idle;
  // The remainder by 4 picks the kind: 1 stops within the request line, 2 within the body, 0 and 3
  // send nothing. That makes 50, 50 and 100 connections.
  for (int i = 0; i < 200; ++i) {
    idle.push_back(std::make_unique<HostileConnection>(port_));
    ASSERT_TRUE(idle.back()->connected());
    if (i % 4 == 1) idle.back()->send_all("POST /mc");
    // The head is 164 bytes long, so 180 bytes carry it whole plus the first 16 of the 84 body
    // bytes it announces. A longer head in hostile_post would move the cut, and past 180 it would
    // no longer fall in the body.
    if (i % 4 == 2) idle.back()->send_all(hostile_post(kHostileStoresCall, "").substr(0, 180));
  }
  // The idle connections are still held on this side during these rounds. Several rounds show that
  // serving one client does not use up the last free worker.
  for (int round = 0; round < 5; ++round) expect_well_behaved_client_served();
  // The idle ones are closed by the bridge in time or by us now; either way no worker is lost.
  idle.clear();
  expect_well_behaved_client_served();
}

TEST_F(BridgeHostileTest, ABatchOfHostileMessagesIsAnsweredMessageByMessage) {
  // Four messages: an array nested 40 deep, which still parses but is no request; a ping whose id
  // is an object; a valid call with an enormous limit; and a call of an unknown tool. The nesting
  // has to stay low enough for the parser, or the whole batch would be refused at once.
  std::string batch = "[" + nested_text("[", "]", 40) + R"(,{"jsonrpc":"2.0","id":{"x":1},"method":"ping"},)" +
                      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"query_item_sales",)" +
                      R"("arguments":{"start":"2024-01-01","end":"2024-01-01","limit":1e308}}},)" +
                      R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"nope"}}])";
  std::string answer = exchange(hostile_post(batch, ""));
  // The batch as such succeeds with 200; errors are reported in the single replies.
  ASSERT_EQ(answer_status(answer), 200) << answer.substr(0, 300);
  Json replies = Json::parse(answer_body(answer));
  // One reply per message, in the order sent. The first two are invalid requests (-32600), the
  // third runs in spite of 1e308, and the last has invalid parameters (-32602). One bad message
  // does not keep the others from being answered.
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[0]["error"]["code"], -32600);
  EXPECT_EQ(replies[1]["error"]["code"], -32600);
  EXPECT_EQ(replies[2]["result"]["isError"], false);
  EXPECT_EQ(replies[3]["error"]["code"], -32602);
  expect_well_behaved_client_served();
}

}  // namespace
}  // namespace tabrix::bridge
