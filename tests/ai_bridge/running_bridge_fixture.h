#pragma once
// A bridge serving a small store table on a free loopback port, with a client that sends the
// default access code.
#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>

#include "ai_bridge/bridge_server.h"
#include "sqlite_fixture.h"
#include "store/temp_dir.h"

namespace tabrix::testing {

class RunningBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bridge::BridgeConfig config;
    config.sqlite_path = dir_.path() / "sales_data.sqlite";
    server_ = std::make_unique<bridge::BridgeServer>(config, dir_.path() / "bridge.last.log");
    fill_store_tables(config.sqlite_path);
    port_ = server_->start(0);
    ASSERT_GT(port_, 0);
  }
  httplib::Client client() {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(10, 0);
    return c;
  }
  httplib::Result post_mcp(const std::string& body, httplib::Headers headers = {{"Authorization", "Bearer 5170"}}) {
    return client().Post("/mcp", headers, body, "application/json");
  }
  TempDir dir_;
  std::unique_ptr<bridge::BridgeServer> server_;
  int port_ = 0;
};

}  // namespace tabrix::testing
