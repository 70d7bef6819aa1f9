#pragma once
// A short-lived connection for the bridge's own look-ups (store discovery, coverage),
// opened per call and closed after it, beside the DatabaseManager's one connection.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct sqlite3;

namespace tabrix::bridge {

class ReadConnection {
 public:
  // Opens an existing database file; throws std::runtime_error with the engine's text.
  explicit ReadConnection(const std::filesystem::path& path);
  ~ReadConnection();
  ReadConnection(const ReadConnection&) = delete;
  ReadConnection& operator=(const ReadConnection&) = delete;

  // Runs one statement with text parameters; `on_row` receives each row's columns as text
  // (null as empty). Throws std::runtime_error with the engine's text.
  void query(const std::string& sql, const std::vector<std::string>& params,
             const std::function<void(const std::vector<std::string>& columns)>& on_row);

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace tabrix::bridge
