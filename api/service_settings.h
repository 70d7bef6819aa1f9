#pragma once
#include <filesystem>
#include <string>

namespace tabrix::api {

// Where the service lives: read from service.config.json in the data folder
// (keys loginUrl, clientCredential). Missing file = empty settings; login then fails
// with a message naming the file. A file that is not valid JSON throws ApiError naming it.
struct ServiceSettings {
  std::string login_url;          // full address ending in /ucenter/getToken, or its origin
  std::string client_credential;  // Basic credential of the web client
  std::filesystem::path source_file;

  static ServiceSettings load(const std::filesystem::path& data_dir);
};

}  // namespace tabrix::api
