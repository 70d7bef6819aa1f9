// The login answer as the service sends it, with the access token whose middle part may carry
// the store type: any bytes end in a filled context or in ApiError, nothing else.
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"

using namespace tabrix;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence_log();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto client = fuzz::scripted_client({std::string(body)}, /*logged_in=*/false);
  try {
    api::AuthContext context = client->login("merchant:007", "secret");
    // A context that was installed is complete and usable for the next request's headers.
    if (context.access_token.empty() || context.api_domain.empty() || context.store_id.empty()) __builtin_trap();
    (void)context.bearer();
    (void)client->build_headers(api::EndpointSpec{});
    (void)client->_build_transaction_id(context.store_sys_code);
  } catch (const api::ApiError&) {
    // The context stays absent after a failed login.
    try {
      (void)client->auth();
      __builtin_trap();
    } catch (const api::ApiError&) {
    }
  }
  return 0;
}
