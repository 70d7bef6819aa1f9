/*
 * Opens an SQLite file, runs statements with bound text and hands each row to a callback. The
 * constructor either leaves a usable handle or throws, and the destructor closes it.
 */
#include "ai_bridge/read_connection.h"

#include <sqlite3.h>

#include <stdexcept>

namespace tabrix::bridge {

ReadConnection::ReadConnection(const std::filesystem::path& path) {
  // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database. NOMUTEX means
  // two threads must not use one connection at the same time.
  int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle that must be closed; its message is copied first
    // because closing frees it.
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error(message);
  }
  // The desktop program may be writing; wait for its lock instead of failing at once.
  sqlite3_busy_timeout(db_, 5000);
  // These look-ups only read, whatever a statement says.
  sqlite3_exec(db_, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
}

ReadConnection::~ReadConnection() { sqlite3_close(db_); }

void ReadConnection::query(const std::string& sql, const std::vector<std::string>& params,
                           const std::function<void(const std::vector<std::string>&)>& on_row) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    throw std::runtime_error(sqlite3_errmsg(db_));
  }
  // Finalizes on every exit, also when on_row throws; sqlite3_close refuses to close while a
  // statement is open.
  struct Finalizer {
    sqlite3_stmt* s;
    ~Finalizer() { sqlite3_finalize(s); }
  } finalizer{statement};
  for (size_t i = 0; i < params.size(); ++i) {
    // SQLite numbers parameters from 1.
    sqlite3_bind_text(statement, static_cast<int>(i + 1), params[i].c_str(), static_cast<int>(params[i].size()),
                      SQLITE_TRANSIENT);
  }
  int columns = sqlite3_column_count(statement);
  std::vector<std::string> row(static_cast<size_t>(columns));
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    for (int c = 0; c < columns; ++c) {
      const unsigned char* text = sqlite3_column_text(statement, c);
      row[static_cast<size_t>(c)] =
          text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(statement, c)))
               : std::string();
    }
    // The same vector is refilled for the next row, so a callback must copy what it keeps.
    on_row(row);
  }
  if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
}

}  // namespace tabrix::bridge
