/*
 * Joins token type and access token with a space and trims the ends, so two empty parts give "".
 */
#include "api/auth_context.h"

namespace tabrix::api {

std::string AuthContext::bearer() const {
  const std::string joined = token_type + " " + access_token;
  const auto first = joined.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return "";
  const auto last = joined.find_last_not_of(" \t\r\n\f\v");
  return joined.substr(first, last - first + 1);
}

}  // namespace tabrix::api
