#pragma once
// What the download cycle needs of the API client: the context, the store switch and
// the lock that keeps store-dependent requests of different threads apart.
#include <mutex>
#include <string>

#include "api/api_client.h"

namespace tabrix::store {

class StoreSession {
 public:
  virtual ~StoreSession() = default;
  // The current context; ApiError before login.
  virtual api::AuthContext auth() const = 0;
  virtual void switch_store(const std::string& store_id, const std::string& store_sys_code,
                            const std::string& store_name) = 0;
  // Held by a cycle for each whole store-day (switch, fetch, store, mark, switch back).
  virtual std::recursive_mutex& store_session_mutex() = 0;
};

}  // namespace tabrix::store
