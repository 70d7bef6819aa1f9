#pragma once
#include "store/store_session.h"

namespace tabrix::store {

// The session of the real client. Header-only so tabrix_store does not link the
// client; a report service that links tabrix_api uses it.
class ApiClientSession final : public StoreSession {
 public:
  explicit ApiClientSession(api::ApiClient& client) : client_(client) {}
  api::AuthContext auth() const override { return client_.auth(); }
  void switch_store(const std::string& store_id, const std::string& store_sys_code,
                    const std::string& store_name) override {
    client_.switch_store(store_id, store_sys_code, store_name);
  }
  std::recursive_mutex& store_session_mutex() override { return client_.store_session_mutex(); }
  api::ApiClient& client() const { return client_; }

 private:
  api::ApiClient& client_;
};

}  // namespace tabrix::store
