/*
 * Runs SQL against one SQLite connection under a re-entrant lock. A call looks its text up in a
 * statement cache, binds the parameters, steps the statement and resets it, so the next call with
 * the same text skips preparation. Engine errors are turned into DatabaseError. Transactions are
 * scope objects that share a depth counter: the outermost one issues BEGIN and COMMIT, inner ones
 * use savepoints, and execute() reads the counter to decide whether a write needs a transaction of
 * its own. Opening sets up the connection first and runs the schema groups last.
 */
#include "store/database_manager.h"
#include "store/exact_sum.h"

#include <sqlite3.h>

#include <unordered_map>

namespace tabrix::store {

std::string DatabaseError::readable(const std::string& message, int code) {
  // Extended codes keep the primary code in their low byte, so the mask matches every variant: 266
  // (a read error) gives 10 and passes through unchanged, while 13 is SQLITE_FULL.
  if ((code & 0xff) != SQLITE_FULL) return message;
  return "磁盘空间不足，数据未能写入数据库，请释放磁盘空间后重新下载。（" + message + "）";
}
namespace {

// Statements prepared from generated texts (IN lists of varying length) could grow
// the cache without bound; past this size it starts afresh.
constexpr std::size_t kMaxCachedStatements = 256;

// Process-wide engine settings, made once before the first connection opens (the engine
// takes them only before it starts). No allocation statistics: nothing reads them, and keeping
// them takes a global lock on every allocation and free of every statement step.
void configure_engine_once() {
  // A function-local static is initialised once even when several threads open managers at the
  // same time.
  static const bool configured = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);  // refused only when the engine already runs
    return true;
  }();
  (void)configured;
}

}  // namespace

class DatabaseManager::Statement {
 public:
  Statement(sqlite3* db, std::string_view sql) {
    // The byte length is passed along, so the text needs no terminating zero.
    const int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                      &stmt_, nullptr);
    if (rc != SQLITE_OK) {
      const std::string message = sqlite3_errmsg(db);
      // The destructor does not run for an object whose constructor throws, so cleanup happens
      // here.
      sqlite3_finalize(stmt_);
      throw DatabaseError(message, sqlite3_extended_errcode(db));
    }
    // Text holding only white space or comments prepares without error but yields no statement.
    if (stmt_ == nullptr) throw DatabaseError("empty SQL statement", SQLITE_MISUSE);
    auto names = std::make_shared<std::vector<std::string>>();
    for (int i = 0; i < sqlite3_column_count(stmt_); ++i) names->emplace_back(sqlite3_column_name(stmt_, i));
    columns_ = std::move(names);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  sqlite3_stmt* get() const { return stmt_; }
  // Column names are fixed once prepared; rows share one list.
  const std::shared_ptr<const std::vector<std::string>>& columns() const { return columns_; }
  bool read_only() const { return sqlite3_stmt_readonly(stmt_) != 0; }

  void bind(const std::vector<DbValue>& params) {
    // The engine refuses to bind to a statement that is in mid-run, so the reset comes first. A
    // reset keeps old bindings, which is why they are cleared separately.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    const int expected = sqlite3_bind_parameter_count(stmt_);
    // Without this check, parameters left unbound would silently count as NULL.
    if (static_cast<int>(params.size()) != expected) {
      throw DatabaseError("statement expects " + std::to_string(expected) + " parameters, got " +
                              std::to_string(params.size()),
                          SQLITE_RANGE);
    }
    for (int i = 0; i < expected; ++i) {
      const auto& storage = params[static_cast<std::size_t>(i)].storage();
      int rc = SQLITE_OK;
      if (const auto* integer = std::get_if<long long>(&storage)) {
        // Engine parameters are numbered from 1, the vector from 0.
        rc = sqlite3_bind_int64(stmt_, i + 1, *integer);
      } else if (const auto* real = std::get_if<double>(&storage)) {
        rc = sqlite3_bind_double(stmt_, i + 1, *real);
      } else if (const auto* text = std::get_if<std::string>(&storage)) {
        // SQLITE_TRANSIENT makes the engine copy the text, so the caller's parameters need not
        // outlive the bind.
        rc = sqlite3_bind_text64(stmt_, i + 1, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      } else {
        rc = sqlite3_bind_null(stmt_, i + 1);
      }
      if (rc != SQLITE_OK) throw DatabaseError(sqlite3_errstr(rc), rc);
    }
  }

  // The column's value into `value`, reusing the room of a text it holds.
  void read_column(int index, DbValue& value) const {
    if (sqlite3_column_type(stmt_, index) == SQLITE_TEXT) {
      // The text is fetched before its byte count, so the count refers to the UTF-8 form just
      // returned.
      const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
      value.assign_text(std::string_view(data == nullptr ? "" : data,
                                         static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index))));
    } else {
      value = column(index);
    }
  }

  DbValue column(int index) const {
    switch (sqlite3_column_type(stmt_, index)) {
      case SQLITE_INTEGER:
        return DbValue(static_cast<long long>(sqlite3_column_int64(stmt_, index)));
      case SQLITE_FLOAT:
        return DbValue(sqlite3_column_double(stmt_, index));
      case SQLITE_NULL:
        return DbValue();
      default: {  // text, and blobs read as their bytes
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, index));
        // A zero-length blob comes back as a null pointer, which becomes an empty string and not
        // NULL.
        return DbValue(std::string(data == nullptr ? "" : data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index))));
      }
    }
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  std::shared_ptr<const std::vector<std::string>> columns_;
};

struct DatabaseManager::StatementCache {
  struct Hash {
    using is_transparent = void;
    // Hashing through string_view, with the transparent marker and equal_to<>, lets the cache be
    // searched without building a std::string for each call.
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, std::unique_ptr<Statement>, Hash, std::equal_to<>> by_sql;
};

// Accepts "sales_2024" but rejects "2024_sales", an empty name and every non-ASCII letter. The
// result refers to the argument itself, so it lives no longer than that.
const std::string& checked_identifier(const std::string& name) {
  bool ok = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
  for (char c : name) {
    ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
  }
  if (!ok) throw std::invalid_argument("not a plain SQL identifier: " + name);
  return name;
}

DatabaseManager::DatabaseManager(const std::filesystem::path& db_path, const std::vector<SchemaGroup>& groups)
    : path_(db_path), statements_(std::make_unique<StatementCache>()) {
  configure_engine_once();
  // No engine lock of the connection's own: every use of the handle (and of its statements)
  // already runs under mutex_, so that lock would only be taken a second time on every call,
  // several times per column of every row read.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(db_path.string().c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still hands back a handle, which carries the message and must be
    // closed; it is null when the engine could not allocate one.
    const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw DatabaseError(message, rc);
  }
  // From here on a failure must close the connection by hand, because the destructor is not run
  // for a half-built object.
  try {
    sqlite3_extended_result_codes(db_, 1);
    // Waits up to 5000 ms for another connection's lock before reporting busy; set before the
    // first query so that it covers the opening steps too.
    sqlite3_busy_timeout(db_, 5000);
    register_decimal_sum(db_);
    // Read before changing anything: a file that is not a database fails here untouched.
    query_value("SELECT count(*) FROM sqlite_master");
    query_value("PRAGMA journal_mode=WAL");
    // In WAL mode this syncs at checkpoints and not at each commit: a power cut may lose the
    // latest commits but does not corrupt the file.
    run_plain("PRAGMA synchronous=NORMAL");
    _init_schema(groups);
  } catch (...) {
    close();
    throw;
  }
}

DatabaseManager::~DatabaseManager() { close(); }

void DatabaseManager::close() {
  std::lock_guard guard(mutex_);
  // Statements are finalized before their connection closes; otherwise close_v2 would keep the
  // connection alive until the last of them went.
  statements_->by_sql.clear();
  if (db_ != nullptr) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

sqlite3* DatabaseManager::connection() {
  if (db_ == nullptr) throw DatabaseError("the database is closed", SQLITE_MISUSE);
  return db_;
}

void DatabaseManager::run_plain(const char* sql) {
  char* error = nullptr;
  const int rc = sqlite3_exec(connection(), sql, nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    const std::string message = error != nullptr ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    throw DatabaseError(message, sqlite3_extended_errcode(db_));
  }
}

DatabaseManager::Statement& DatabaseManager::prepared(std::string_view sql) {
  auto& cache = statements_->by_sql;
  if (auto found = cache.find(sql); found != cache.end()) return *found->second;
  // With 256 texts held, the next new one empties the cache and becomes its only entry.
  if (cache.size() >= kMaxCachedStatements) cache.clear();
  // Prepared before anything is inserted, so a text that fails to compile leaves no entry behind.
  auto statement = std::make_unique<Statement>(connection(), sql);
  return *cache.emplace(std::string(sql), std::move(statement)).first->second;
}

DatabaseManager::TransactionScope::TransactionScope(DatabaseManager& db, bool write)
    : db_(db), outermost_(db.transaction_depth_ == 0) {
  // Nested savepoints can share one name because the engine picks the most recent match. Inside an
  // open transaction the write flag has no effect.
  db_.run_plain(outermost_ ? (write ? "BEGIN IMMEDIATE" : "BEGIN") : "SAVEPOINT nested");
  // Counted only after the statement succeeded: if it throws, no destructor runs to count back
  // down.
  ++db_.transaction_depth_;
}

void DatabaseManager::TransactionScope::commit() {
  // If this throws, done_ stays false and the depth is untouched, so the destructor rolls back and
  // does the counting.
  db_.run_plain(outermost_ ? "COMMIT" : "RELEASE nested");
  --db_.transaction_depth_;
  done_ = true;
}

DatabaseManager::TransactionScope::~TransactionScope() {
  if (done_) return;
  --db_.transaction_depth_;
  if (db_.db_ == nullptr) return;
  // The failure that brought us here matters more than one of the rollback.
  if (outermost_) {
    sqlite3_exec(db_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
  } else {
    // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE then removes it.
    sqlite3_exec(db_.db_, "ROLLBACK TO nested; RELEASE nested", nullptr, nullptr, nullptr);
  }
}

void DatabaseManager::execute(std::string_view sql, const std::vector<DbValue>& params) {
  std::lock_guard guard(mutex_);
  Statement& statement = prepared(sql);
  // The depth covers transactions opened by a scope; the autocommit test also notices one opened
  // by a script's own BEGIN, where a second BEGIN would fail.
  if (!statement.read_only() && transaction_depth_ == 0 && sqlite3_get_autocommit(db_) != 0) {
    // The inner call finds the depth at 1, skips this branch and runs the statement.
    transaction([&] { execute(sql, params); });
    return;
  }
  statement.bind(params);
  int rc = SQLITE_ROW;
  while (rc == SQLITE_ROW) rc = sqlite3_step(statement.get());
  if (rc != SQLITE_DONE) {
    // Code and message belong to the connection's latest call, so they are copied before the
    // reset.
    const int code = sqlite3_extended_errcode(db_);
    const std::string message = sqlite3_errmsg(db_);
    sqlite3_reset(statement.get());
    throw DatabaseError(message, code);
  }
  // A statement left without a reset could keep its read lock and hold up later commits or
  // checkpoints.
  sqlite3_reset(statement.get());
}

void DatabaseManager::execute_script(std::string_view sql) {
  std::lock_guard guard(mutex_);
  run_plain(std::string(sql).c_str());
}

std::vector<DbRow> DatabaseManager::query(std::string_view sql, const std::vector<DbValue>& params) {
  std::lock_guard guard(mutex_);
  Statement& statement = prepared(sql);
  statement.bind(params);
  sqlite3_stmt* stmt = statement.get();
  const int count = static_cast<int>(statement.columns()->size());
  const auto& shared_columns = statement.columns();
  std::vector<DbRow> rows;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    std::vector<DbValue> values;
    values.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) values.push_back(statement.column(i));
    rows.emplace_back(shared_columns, std::move(values));
  }
  if (rc != SQLITE_DONE) {
    const int code = sqlite3_extended_errcode(db_);
    const std::string message = sqlite3_errmsg(db_);
    sqlite3_reset(stmt);
    throw DatabaseError(message, code);
  }
  sqlite3_reset(stmt);
  return rows;
}

void DatabaseManager::for_each_row(std::string_view sql, const std::vector<DbValue>& params,
                                   const std::function<void(const DbRow&)>& on_row) {
  // on_row may use the database from this thread, but with other SQL texts: the cache holds one
  // statement per text, and binding it again would reset this read.
  std::lock_guard guard(mutex_);
  Statement& statement = prepared(sql);
  statement.bind(params);
  sqlite3_stmt* stmt = statement.get();
  struct ResetOnExit {
    sqlite3_stmt* stmt;
    // Covers a failed step and an exception from on_row alike; the error thrown below is built
    // before this runs.
    ~ResetOnExit() { sqlite3_reset(stmt); }
  } reset{stmt};
  const std::size_t count = statement.columns()->size();
  DbRow row(statement.columns(), std::vector<DbValue>(count));
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    for (std::size_t i = 0; i < count; ++i) statement.read_column(static_cast<int>(i), row.values_[i]);
    on_row(row);
  }
  if (rc != SQLITE_DONE) throw DatabaseError(sqlite3_errmsg(db_), sqlite3_extended_errcode(db_));
}

std::optional<DbRow> DatabaseManager::query_one(std::string_view sql, const std::vector<DbValue>& params) {
  // The whole result is read before the first row is taken, so a query that can match many rows
  // should carry its own LIMIT.
  auto rows = query(sql, params);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

DbValue DatabaseManager::query_value(std::string_view sql, const std::vector<DbValue>& params) {
  auto row = query_one(sql, params);
  if (!row || row->size() == 0) return DbValue();
  return row->at(0);
}

// Reports on the connection's latest completed INSERT, UPDATE or DELETE. With several threads,
// hold lock() across the write and this call, as also for last_insert_rowid().
long long DatabaseManager::changes() {
  std::lock_guard guard(mutex_);
  return sqlite3_changes64(connection());
}

long long DatabaseManager::last_insert_rowid() {
  std::lock_guard guard(mutex_);
  return sqlite3_last_insert_rowid(connection());
}

void DatabaseManager::_init_schema(const std::vector<SchemaGroup>& groups) {
  // A plain reader has no schema to set up and must not queue for the write lock behind a busy
  // writer in another process.
  if (groups.empty()) return;
  transaction([&] {
    // Transactions opened by a group become savepoints here, so a failure in a later group also
    // undoes the earlier ones.
    for (const auto& group : groups) group.create(*this);
  });
}

}  // namespace tabrix::store
