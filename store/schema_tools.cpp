// The upgrade tools that bring older database files up to date.
#include <algorithm>
#include <cctype>

#include "store/database_manager.h"

namespace tabrix::store {
namespace {

// Lets stored table SQL be compared whatever its layout: "UNIQUE (a, b)" and "UNIQUE(a,b)" come
// out the same. Letter case stays, so "unique(a,b)" is still a different text. The unsigned char
// parameter matters because std::isspace is undefined for negative values, which a plain char
// above 0x7F may have.
std::string without_white_space(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; }),
             text.end());
  return text;
}

// Identifiers cannot be bound as SQL parameters, so each name goes through checked_identifier
// before it becomes statement text. An empty list gives an empty string.
std::string joined(const std::vector<std::string>& names, const std::string& separator) {
  std::string text;
  for (const auto& name : names) {
    if (!text.empty()) text += separator;
    text += checked_identifier(name);
  }
  return text;
}

}  // namespace

bool DatabaseManager::table_exists(std::string_view table) {
  return !query_value("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {table}).is_null();
}

// SQLite returns no rows for a table it does not know, so the result is then empty rather than an
// error.
std::vector<std::string> DatabaseManager::table_columns(std::string_view table) {
  std::vector<std::string> names;
  for (const auto& row : query("SELECT name FROM pragma_table_info(?)", {table})) names.push_back(row.at(0).as_text());
  return names;
}

// Can be run again at each start, since columns already present are skipped. The definition goes
// into the statement unchanged and has to be one SQLite accepts in ADD COLUMN: a NOT NULL column,
// for example, needs a default that is not NULL.
void DatabaseManager::_ensure_columns(std::string_view table,
                                      const std::vector<std::pair<std::string, std::string>>& columns) {
  std::lock_guard guard(mutex_);
  const std::string table_name = checked_identifier(std::string(table));
  auto existing = table_columns(table_name);
  for (const auto& [name, definition] : columns) {
    if (std::find(existing.begin(), existing.end(), name) != existing.end()) continue;
    execute_script("ALTER TABLE " + table_name + " ADD COLUMN " + checked_identifier(name) + " " + definition);
    // Keeps the list in step with the table, so a name given twice in `columns` is added once.
    existing.push_back(name);
  }
}

// The index name is all that IF NOT EXISTS looks at: an index of that name over other columns
// stays as it is. Creating the index fails while the table holds two rows with the same key.
void DatabaseManager::_ensure_unique_index(std::string_view index, std::string_view table,
                                           const std::vector<std::string>& columns) {
  std::lock_guard guard(mutex_);
  const std::string index_name = checked_identifier(std::string(index));
  const std::string table_name = checked_identifier(std::string(table));
  // A table whose own UNIQUE constraint is this key already has its index: a second one
  // would double every write and the space the key takes (older versions made one).
  for (const auto& row : query("SELECT name FROM pragma_index_list(?) WHERE origin IN ('u', 'pk')", {table_name})) {
    std::vector<std::string> indexed;
    // Ordered by seqno because the comparison below counts order: a constraint on (a, b) does not
    // match columns {b, a}.
    for (const auto& column : query("SELECT name FROM pragma_index_info(?) ORDER BY seqno", {row.at(0)})) {
      indexed.push_back(column.at(0).as_text());
    }
    if (indexed == columns) {
      execute_script("DROP INDEX IF EXISTS " + index_name);
      return;
    }
  }
  execute_script("CREATE UNIQUE INDEX IF NOT EXISTS " + index_name + " ON " + table_name + " (" +
                 joined(columns, ", ") + ")");
}

// Checks the table's own SQL text first and falls back to _ensure_unique_index. For columns a and
// b it looks for "UNIQUE(a,b)"; when that is found, no index is created or dropped.
void DatabaseManager::_ensure_key_index(std::string_view index, std::string_view table,
                                        const std::vector<std::string>& columns) {
  if (_item_sales_table_has_unique(table, "UNIQUE(" + joined(columns, ",") + ")")) return;
  _ensure_unique_index(index, table, columns);
}

// Works for whichever table is named. It is a plain substring search in the stored CREATE TABLE
// text, so the order of the columns in the clause counts. A missing table gives false.
bool DatabaseManager::_item_sales_table_has_unique(std::string_view table, std::string_view compact_clause) {
  const DbValue sql = query_value("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?", {table});
  if (sql.is_null()) return false;
  return without_white_space(sql.as_text()).find(without_white_space(std::string(compact_clause))) !=
         std::string::npos;
}

// SQLite cannot change a table's UNIQUE constraint in place, so a new table is created, filled
// from the old one and renamed over it. A missing table or one already in the wanted form is left
// alone. When is_current is set it alone decides, and it receives the table's SQL without white
// space.
void DatabaseManager::_rebuild_unique_key(const UniqueKeyRebuild& rebuild) {
  std::lock_guard guard(mutex_);
  const std::string& table = checked_identifier(rebuild.table);
  if (!table_exists(table)) return;
  if (rebuild.is_current) {
    const DbValue sql = query_value("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?", {table});
    if (rebuild.is_current(without_white_space(sql.as_text()))) return;
  } else if (_item_sales_table_has_unique(table, "UNIQUE(" + joined(rebuild.key_columns, ",") + ")")) {
    return;
  }
  const std::string& row_id = rebuild.row_id_column == "rowid" ? rebuild.row_id_column
                                                                : checked_identifier(rebuild.row_id_column);

  // One transaction around all steps, as SQLite's schema changes are transactional too: the drop
  // and the rename take effect together with the copy.
  transaction([&] {
    for (const auto& index : rebuild.drop_indexes) execute_script("DROP INDEX IF EXISTS " + checked_identifier(index));
    const std::string new_table = table + "_new";
    execute_script("DROP TABLE IF EXISTS " + new_table);
    // The statement has to create the table under the name it is given, because the column lookup
    // and the copy below use that name.
    execute_script(rebuild.create_statement(new_table));

    // Copy every column both tables share, by name (never by position: the new table may
    // order them differently), except id: the newest row of each new key wins, and a key
    // column that used to hold NULL now holds empty text.
    const auto new_columns = table_columns(new_table);
    std::vector<std::string> copied;
    std::string selected;
    for (const auto& column : table_columns(table)) {
      // Without keep_every_row the new table numbers its rows itself. With it, the id column is
      // copied like the others, if the new table has one.
      if ((column == row_id && !rebuild.keep_every_row) ||
          std::find(new_columns.begin(), new_columns.end(), column) == new_columns.end()) {
        continue;
      }
      copied.push_back(column);
      const bool is_key =
          std::find(rebuild.key_columns.begin(), rebuild.key_columns.end(), column) != rebuild.key_columns.end();
      if (!selected.empty()) selected += ", ";
      // A UNIQUE constraint treats NULLs as different from each other, so two rows with key ('a',
      // NULL) would both fit; as ('a', '') they collide.
      selected += is_key ? "COALESCE(" + checked_identifier(column) + ", '')" : checked_identifier(column);
    }
    std::string group_key;
    // Groups by the same expression the copy selects, so NULL and empty text fall into one group.
    // Key columns are read from the old table here and have to exist there.
    for (const auto& key : rebuild.key_columns) {
      if (!group_key.empty()) group_key += ", ";
      group_key += "COALESCE(" + checked_identifier(key) + ", '')";
    }
    if (rebuild.keep_every_row) {
      // Rows go in by ascending row id, so where two still collide on a unique key, REPLACE leaves
      // the later one.
      execute_script("INSERT OR REPLACE INTO " + new_table + " (" + joined(copied, ", ") + ") SELECT " + selected +
                     " FROM " + table + " ORDER BY " + row_id);
    } else {
      // With rows 3 and 7 both of key ('a', ''), MAX picks 7 and row 3 is not copied.
      execute_script("INSERT INTO " + new_table + " (" + joined(copied, ", ") + ") SELECT " + selected + " FROM " +
                     table + " WHERE " + row_id + " IN (SELECT MAX(" + row_id + ") FROM " + table + " GROUP BY " +
                     group_key + ") ORDER BY " + row_id);
    }
    execute_script("DROP TABLE " + table);
    execute_script("ALTER TABLE " + new_table + " RENAME TO " + table);
    // Has to come last: dropping the old table took its indexes along, and the new table has its
    // final name only now.
    if (!rebuild.plain_index_statement.empty()) execute_script(rebuild.plain_index_statement);
  });
}

}  // namespace tabrix::store
