/*
 * Keeps a table of which store-days were downloaded, optionally split by one extra key column, and
 * answers lookups from it. The constructor assembles the SQL pieces once, according to the
 * options; the methods then bind their values in exactly the order in which those pieces place
 * their question marks. Marking and clearing each run inside a transaction.
 */
#include "store/marker_table.h"

#include "store/local_time.h"

namespace tabrix::store {

MarkerTable::MarkerTable(DatabaseManager& db, std::string table, MarkerTableOptions options)
    : db_(db), table_(checked_identifier(table)), options_(std::move(options)) {
  // The default clock writes fixed-width text that sorts in time order, which latest_store_name
  // needs; a replacement clock should keep that property.
  if (!options_.now) options_.now = local_iso_now;
  std::string key_columns = "store_id, download_date";
  std::string insert_columns = "store_id, store_name, download_date, downloaded_at";
  std::string insert_values = "?, ?, ?, ?";
  if (options_.extra_key) {
    // Table and column names cannot be bound as parameters, so they pass through
    // checked_identifier before being joined into the SQL; the key's value is always bound.
    const auto& column = checked_identifier(options_.extra_key->first);
    key_filter_ = " AND " + column + " = ?";
    key_columns += ", " + column;
    insert_columns += ", " + column;
    insert_values += ", ?";
  }
  std::string on_conflict;
  switch (options_.remark) {
    case MarkerTableOptions::Remark::UpdateNameAndTime:
      // SQLite accepts this conflict target only if the table has a unique constraint on exactly
      // these columns, so an extra key must be part of that constraint too.
      on_conflict = " ON CONFLICT (" + key_columns +
                    ") DO UPDATE SET store_name = excluded.store_name, downloaded_at = excluded.downloaded_at";
      break;
    case MarkerTableOptions::Remark::KeepFirst:
      on_conflict = " ON CONFLICT (" + key_columns + ") DO NOTHING";
      break;
    case MarkerTableOptions::Remark::ReplaceRow:
      break;  // the old row is deleted first
  }
  mark_sql_ = "INSERT INTO " + table_ + " (" + insert_columns + ") VALUES (" + insert_values + ")" + on_conflict;
  is_sql_ = "SELECT 1 FROM " + table_ + " WHERE store_id = ? AND download_date = ?" + key_filter_ + " LIMIT 1";
}

void MarkerTable::create_standard(DatabaseManager& db, const std::string& table) {
  // An existing table is left as it is, even if its columns differ from these.
  db.execute_script("CREATE TABLE IF NOT EXISTS " + checked_identifier(table) +
                    " (id INTEGER PRIMARY KEY AUTOINCREMENT, store_id TEXT NOT NULL, store_name TEXT, "
                    "download_date TEXT NOT NULL, downloaded_at TEXT NOT NULL, UNIQUE (store_id, download_date))");
}

void MarkerTable::mark(const std::string& store_id, const std::string& store_name, const std::string& date) const {
  // The order follows insert_columns, where the constructor appends the extra key last.
  std::vector<DbValue> params{store_id, store_name, date, options_.now()};
  if (options_.extra_key) params.emplace_back(options_.extra_key->second);
  // One transaction holds both statements, so replacing a row does not expose a moment without its
  // marker.
  db_.transaction([&] {
    if (options_.remark == MarkerTableOptions::Remark::ReplaceRow) {
      std::vector<DbValue> key{store_id, date};
      if (options_.extra_key) key.emplace_back(options_.extra_key->second);
      db_.execute("DELETE FROM " + table_ + " WHERE store_id = ? AND download_date = ?" + key_filter_, key);
    }
    db_.execute(mark_sql_, params);
  });
}

bool MarkerTable::is_marked(const std::string& store_id, const std::string& date) const {
  std::vector<DbValue> params{store_id, date};
  if (options_.extra_key) params.emplace_back(options_.extra_key->second);
  // The query selects the constant 1, so a null result can only mean that no row matched.
  return !db_.query_value(is_sql_, params).is_null();
}

std::string MarkerTable::latest_store_name(const std::string& store_id) const {
  std::vector<DbValue> params{store_id};
  if (options_.extra_key) params.emplace_back(options_.extra_key->second);
  return db_
      .query_value("SELECT store_name FROM " + table_ + " WHERE store_id = ?" + key_filter_ +
                       " ORDER BY downloaded_at DESC LIMIT 1",
                   params)
      .as_text();
}

StoreDays MarkerTable::marked_store_days(const std::string& start_date, const std::string& end_date,
                                         const std::vector<std::string>& store_ids) const {
  // BETWEEN includes both ends and compares text, which matches calendar order because the dates
  // are zero-padded YYYY-MM-DD.
  std::string sql = "SELECT store_id, download_date FROM " + table_ + " WHERE download_date BETWEEN ? AND ?" + key_filter_;
  std::vector<DbValue> params{start_date, end_date};
  // The extra key's placeholder stands before the store list, so its value must be added before
  // the store ids.
  if (options_.extra_key) params.emplace_back(options_.extra_key->second);
  // An empty list means no store filter here, whereas clear then falls back to its single
  // store_id.
  if (!store_ids.empty()) {
    sql += " AND store_id IN (";
    for (std::size_t i = 0; i < store_ids.size(); ++i) {
      sql += i == 0 ? "?" : ", ?";
      params.emplace_back(store_ids[i]);
    }
    sql += ")";
  }
  StoreDays days;
  for (const auto& row : db_.query(sql, params)) days.emplace(row.at(0).as_text(), row.at(1).as_text());
  return days;
}

void MarkerTable::clear(const std::string& store_id, const std::string& start_date, const std::string& end_date,
                        const std::vector<std::string>& store_ids) const {
  std::string sql = "DELETE FROM " + table_ + " WHERE download_date BETWEEN ? AND ?" + key_filter_;
  std::vector<DbValue> params{start_date, end_date};
  if (options_.extra_key) params.emplace_back(options_.extra_key->second);
  // The list replaces store_id rather than adding to it: store_id A with the list B, C clears only
  // B and C.
  if (store_ids.empty()) {
    sql += " AND store_id = ?";
    params.emplace_back(store_id);
  } else {
    sql += " AND store_id IN (";
    for (std::size_t i = 0; i < store_ids.size(); ++i) {
      sql += i == 0 ? "?" : ", ?";
      params.emplace_back(store_ids[i]);
    }
    sql += ")";
  }
  db_.transaction([&] { db_.execute(sql, params); });
}

}  // namespace tabrix::store
