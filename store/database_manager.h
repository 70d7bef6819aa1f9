#pragma once
// The one connection of a process to the report database file.
//
// Every operation takes one re-entrant lock for its whole run, so operations may
// call each other. Writes run in transactions: transaction(fn) commits when fn
// returns and rolls back when it throws, then passes the failure on; a nested
// transaction is a savepoint of the outer one. The file is kept in WAL mode with a
// busy time-out and writers take the write lock up front (BEGIN IMMEDIATE), so a
// second process reading the same file is never refused with "database is locked".
//
// SQL texts come from our own code only; outside values always travel as bound
// parameters. Table and column names given to the upgrade tools are checked to be
// plain identifiers.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "store/db_value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tabrix::store {

// A failure of the database engine, carrying the engine's own message. A full disk also
// says so in words a merchant understands, and what to do about it.
class DatabaseError : public std::runtime_error {
 public:
  DatabaseError(const std::string& message, int code) : std::runtime_error(readable(message, code)), code_(code) {}
  int code() const { return code_; }  // the engine's extended result code

 private:
  static std::string readable(const std::string& message, int code);
  int code_;
};

class DatabaseManager;

// One report's share of the schema: run inside the schema transaction at opening.
struct SchemaGroup {
  std::string name;
  std::function<void(DatabaseManager&)> create;
};

// A table whose UNIQUE clause changed between versions, rebuilt with the new key.
struct UniqueKeyRebuild {
  std::string table;
  // The current CREATE TABLE statement for the given table name.
  std::function<std::string(const std::string& table_name)> create_statement;
  std::vector<std::string> key_columns;    // the new UNIQUE key, in order
  std::vector<std::string> drop_indexes;   // old and new unique indexes and the plain index
  std::string plain_index_statement;       // re-created after the rename; may be empty
  // Keep every row with its id instead of the newest row per new key (for a key that only
  // gained columns). Null key columns still become empty text; should two rows then meet
  // on the new key, the later one (higher id) stays.
  bool keep_every_row = false;
  // The column that numbers the rows: the newest row of each key is kept, and the column is
  // not copied (the new table numbers afresh). A table keyed by a text id names "rowid".
  std::string row_id_column = "id";
  // Whether the stored CREATE statement (white space removed) is already the current one;
  // when empty, it is current once it holds the new UNIQUE clause.
  std::function<bool(const std::string& compact_create)> is_current;
};

class DatabaseManager {
 public:
  // Opens or creates the file (its folder must exist) and runs the schema groups in
  // order in one transaction. Throws DatabaseError when the file is no database or a
  // step fails; what the step changed is rolled back.
  explicit DatabaseManager(const std::filesystem::path& db_path, const std::vector<SchemaGroup>& groups = {});
  ~DatabaseManager();
  DatabaseManager(const DatabaseManager&) = delete;
  DatabaseManager& operator=(const DatabaseManager&) = delete;

  // Closes the connection; later operations throw DatabaseError.
  void close();
  const std::filesystem::path& path() const { return path_; }

  // Holds the database lock, e.g. across several reads that must agree.
  std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(mutex_); }

  template <class Fn>
  decltype(auto) transaction(Fn&& fn) {
    std::lock_guard guard(mutex_);
    TransactionScope scope(*this, /*write=*/true);
    if constexpr (std::is_void_v<std::invoke_result_t<Fn&>>) {
      fn();
      scope.commit();
    } else {
      auto result = fn();
      scope.commit();
      return result;
    }
  }

  // Several reads in one read transaction: one snapshot, and the file locks taken once
  // instead of per statement. For reads only; no network request inside.
  template <class Fn>
  void read_transaction(Fn&& fn) {
    std::lock_guard guard(mutex_);
    TransactionScope scope(*this, /*write=*/false);
    fn();
    scope.commit();
  }

  // One statement with bound parameters. A writing statement outside a transaction
  // runs in one of its own.
  void execute(std::string_view sql, const std::vector<DbValue>& params = {});
  // Several statements without parameters (schema texts of our own).
  void execute_script(std::string_view sql);
  std::vector<DbRow> query(std::string_view sql, const std::vector<DbValue>& params = {});
  // The same rows one at a time, for results too big to hold twice: on_row sees one row
  // object refilled for every step, valid only during the call. The lock is held throughout;
  // an exception from on_row ends the read and passes on.
  void for_each_row(std::string_view sql, const std::vector<DbValue>& params,
                    const std::function<void(const DbRow&)>& on_row);
  std::optional<DbRow> query_one(std::string_view sql, const std::vector<DbValue>& params = {});
  // The first column of the first row; NULL when there is no row.
  DbValue query_value(std::string_view sql, const std::vector<DbValue>& params = {});
  long long changes();
  long long last_insert_rowid();

  bool table_exists(std::string_view table);
  std::vector<std::string> table_columns(std::string_view table);

  // Upgrade tools of the schema step. _ensure_unique_index makes the columns a unique key:
  // with a new index, or, when the table's own UNIQUE constraint is that key, by dropping
  // the named index if an older version made it (it would only duplicate the constraint's).
  void _ensure_columns(std::string_view table, const std::vector<std::pair<std::string, std::string>>& columns);
  void _ensure_unique_index(std::string_view index, std::string_view table, const std::vector<std::string>& columns);
  bool _item_sales_table_has_unique(std::string_view table, std::string_view compact_clause);
  // The unique index of a key, unless the table's own UNIQUE clause already is that key
  // (a second index on one key only costs space and write time).
  void _ensure_key_index(std::string_view index, std::string_view table, const std::vector<std::string>& columns);
  void _rebuild_unique_key(const UniqueKeyRebuild& rebuild);

 private:
  class TransactionScope {
   public:
    TransactionScope(DatabaseManager& db, bool write);
    ~TransactionScope();
    TransactionScope(const TransactionScope&) = delete;
    TransactionScope& operator=(const TransactionScope&) = delete;
    void commit();

   private:
    DatabaseManager& db_;
    bool outermost_;
    bool done_ = false;
  };
  class Statement;

  void _init_schema(const std::vector<SchemaGroup>& groups);
  sqlite3* connection();
  Statement& prepared(std::string_view sql);
  void run_plain(const char* sql);

  std::filesystem::path path_;
  // Guards db_ and its statements: the connection is opened without an engine lock of its
  // own, so no use of the handle may happen outside it.
  std::recursive_mutex mutex_;
  sqlite3* db_ = nullptr;
  int transaction_depth_ = 0;
  struct StatementCache;
  std::unique_ptr<StatementCache> statements_;
};

// Checks that a name is a plain SQL identifier (letters, digits, underscore) and returns it.
const std::string& checked_identifier(const std::string& name);

}  // namespace tabrix::store
