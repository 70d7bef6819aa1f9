/*
 * Runs HttpServer on a loopback port, fetches a page through an httplib client, and checks that
 * start returns the bound port, or -1 when the port is taken.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include "common/http_server.h"

TEST(HttpServer, ServesOnAFreeLoopbackPortAndStops) {
  tabrix::HttpServer server;
  server.server().Get("/ping", [](const httplib::Request&, httplib::Response& res) { res.set_content("pong", "text/plain"); });
  // Port 0 asks the system for any free port.
  int port = server.start("127.0.0.1", 0);
  ASSERT_GT(port, 0);
  httplib::Client client("127.0.0.1", port);
  auto res = client.Get("/ping");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "pong");
  server.stop();
}

TEST(HttpServer, ABusyPortFailsTheSecondBind) {
  tabrix::HttpServer first;
  int port = first.start("127.0.0.1", 0);
  ASSERT_GT(port, 0);
  tabrix::HttpServer second;
  EXPECT_EQ(second.start("127.0.0.1", port), -1);
}
