#pragma once
#include <string>

namespace tabrix::api {

// The logged-in account. Store fields are the mutable part (switch_store).
struct AuthContext {
  std::string access_token;
  std::string token_type = "Bearer";
  std::string refresh_token;
  std::string api_domain;
  std::string store_id;
  std::string store_sys_code;
  std::string store_name;
  std::string area_code;
  std::string operator_name;  // "operator" in the service's terms
  std::string username;
  std::string store_type = "1";

  std::string bearer() const;
  bool is_head_store() const { return store_type == "2"; }
};

}  // namespace tabrix::api
