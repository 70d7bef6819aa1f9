#pragma once
// Access tokens of the stand-in: three dot-separated parts like the service's, the
// middle one URL-safe Base64 (no padding) of a JSON object carrying `storeType`.
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "common/json.h"
#include "standin/merchant.h"

namespace tabrix::standin {

std::string md5_hex(std::string_view text);
std::string base64_url(std::string_view bytes);  // without padding
std::string base64_standard(std::string_view bytes);

class TokenIssuer {
 public:
  TokenIssuer();
  // A new token for the account; `claims` go into the middle segment.
  std::string issue(const Account& account, const Json& claims);
  // The account of a live token; nullptr for unknown or expired tokens.
  const Account* account_for(const std::string& token) const;
  void expire_all();

 private:
  std::string key_;  // random per run: signs the tokens
  mutable std::mutex mutex_;
  std::map<std::string, const Account*> live_;
};

}  // namespace tabrix::standin
