#pragma once
// The stand-in the stock tests talk to: its clock fixed on an afternoon, so each store's stock
// is the same on every run, and clients whose retry pauses pass at once.
#include <chrono>
#include <memory>

#include "api/api_client.h"
#include "standin/calendar.h"
#include "standin/standin_server.h"

namespace tabrix::reports::stock_export::testing {

// Fixes the clock and starts the stand-in; false when it could not listen.
inline bool start_stock_standin(standin::StandinServer& standin) {
  const std::int64_t now = *standin::local_day_start_ms("2024-05-20") + 15LL * 3600 * 1000;
  standin.ledger().set_clock([now] { return now; });
  return standin.start() > 0;
}

inline std::unique_ptr<api::ApiClient> client_without_pauses(api::ServiceSettings settings) {
  auto client = std::make_unique<api::ApiClient>(std::move(settings));
  client->set_pause_function([](std::chrono::milliseconds) {});
  return client;
}

// A client of the started stand-in, not logged in yet.
inline std::unique_ptr<api::ApiClient> standin_client(const standin::StandinServer& standin) {
  api::ServiceSettings settings;
  settings.login_url = standin.login_url();
  settings.client_credential = standin::kDefaultClientCredential;
  return client_without_pauses(std::move(settings));
}

}  // namespace tabrix::reports::stock_export::testing
