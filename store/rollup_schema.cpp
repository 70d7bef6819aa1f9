// The rollup table, its register of built store-months, the triggers that drop stale
// rollups, and the build of one store-month.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

#include <sqlite3.h>

#include "common/log.h"
#include "store/local_time.h"
#include "store/rollup.h"
#include "store/rollup_sql.h"

namespace tabrix::store {

namespace {

constexpr const char* kRegister = "rollup_months";

std::string without_spaces(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; }),
             text.end());
  return text;
}

struct SchemaObject {
  std::string type, name, sql;
};

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The statements of one store-month's drop, for the row NEW or OLD of a trigger.
std::string drop_month_of(const RollupDefinition& definition, const std::string& row) {
  const std::string where = " store_id = " + row + ".store_id AND month_key = substr(" + row + ".download_date, 1, 7)";
  return "DELETE FROM " + std::string(kRegister) + " WHERE rollup = " + quoted(definition.table) + " AND" + where +
         "; DELETE FROM " + definition.table + " WHERE" + where + ";";
}

std::string registered_month_of(const RollupDefinition& definition, const std::string& row) {
  return "EXISTS (SELECT 1 FROM " + std::string(kRegister) + " WHERE rollup = " + quoted(definition.table) +
         " AND store_id = " + row + ".store_id AND month_key = substr(" + row + ".download_date, 1, 7))";
}

std::string trigger(const RollupDefinition& definition, const std::string& name, const std::string& event,
                    const std::string& table, const std::vector<std::string>& rows) {
  std::string when, body;
  for (const auto& row : rows) {
    when += (when.empty() ? "" : " OR ") + registered_month_of(definition, row);
    body += " " + drop_month_of(definition, row);
  }
  return "CREATE TRIGGER " + name + " AFTER " + event + " ON " + table + " WHEN " + when + " BEGIN" + body + " END";
}

std::vector<SchemaObject> schema_objects(const RollupDefinition& definition) {
  const std::string& table = checked_identifier(definition.table);
  const std::string& daily = checked_identifier(definition.daily_table);
  const std::string& markers = checked_identifier(definition.marker_table);

  // Clustered by the keys, so a report grouping by its leading keys reads many store-months
  // in key order without sorting them; the index finds one store-month (drops, small reads).
  std::string columns = "store_id TEXT NOT NULL, month_key TEXT NOT NULL";
  for (const auto& column : rollup_table_columns(definition)) columns += ", " + column;
  std::string primary_key;
  for (const auto& key : definition.keys) primary_key += checked_identifier(key) + ", ";
  return {
      {"table", table,
       "CREATE TABLE " + table + " (" + columns + ", PRIMARY KEY (" + primary_key + "store_id, month_key)) WITHOUT ROWID"},
      {"index", table + "_store_month", "CREATE INDEX " + table + "_store_month ON " + table + " (store_id, month_key)"},
      {"trigger", table + "_on_daily_insert", trigger(definition, table + "_on_daily_insert", "INSERT", daily, {"NEW"})},
      {"trigger", table + "_on_daily_update",
       trigger(definition, table + "_on_daily_update", "UPDATE", daily, {"OLD", "NEW"})},
      {"trigger", table + "_on_daily_delete", trigger(definition, table + "_on_daily_delete", "DELETE", daily, {"OLD"})},
      // Clearing a marker (a forced re-download) un-completes the month; re-marking a day
      // only renews its store name and time.
      {"trigger", table + "_on_marker_delete",
       trigger(definition, table + "_on_marker_delete", "DELETE", markers, {"OLD"})},
      {"trigger", table + "_on_marker_move",
       trigger(definition, table + "_on_marker_move", "UPDATE OF store_id, download_date", markers, {"OLD"})},
  };
}

int days_in_month(const std::string& month_key) {
  const auto first = parse_iso_date(month_key + "-01");
  if (!first) throw std::invalid_argument("not a month key: " + month_key);
  return static_cast<int>(unsigned((first->year() / first->month() / std::chrono::last).day()));
}

}  // namespace

void create_rollup_schema(DatabaseManager& database, const RollupDefinition& definition) {
  auto hold = database.lock();
  if (!database.table_exists(definition.daily_table) || !database.table_exists(definition.marker_table)) {
    throw std::logic_error("rollup " + definition.table + " needs its daily and marker tables first");
  }
  database.execute(
      "CREATE TABLE IF NOT EXISTS rollup_months (rollup TEXT NOT NULL, store_id TEXT NOT NULL, "
      "month_key TEXT NOT NULL, rolled INTEGER NOT NULL, built_at TEXT NOT NULL, "
      "PRIMARY KEY (rollup, store_id, month_key)) WITHOUT ROWID");

  const auto objects = schema_objects(definition);
  bool current = true;
  for (const auto& object : objects) {
    const DbValue sql = database.query_value("SELECT sql FROM sqlite_master WHERE type = ? AND name = ?",
                                             {object.type, object.name});
    current = current && !sql.is_null() && without_spaces(sql.as_text()) == without_spaces(object.sql);
  }
  if (current) return;

  // A new or changed definition, or triggers lost with a rebuilt table: rollups built
  // without them cannot be trusted. Start empty; they are built again from the daily rows.
  database.transaction([&] {
    for (const auto& object : objects) {
      if (object.type == "trigger") database.execute("DROP TRIGGER IF EXISTS " + object.name);
    }
    database.execute("DROP TABLE IF EXISTS " + definition.table);
    for (const auto& object : objects) database.execute(object.sql);
    database.execute("DELETE FROM rollup_months WHERE rollup = ?", {definition.table});
  });
}

Rollup::Rollup(DatabaseManager& database, RollupDefinition definition)
    : database_(database), definition_(std::move(definition)) {}

bool Rollup::build_if_complete(const std::string& store_id, const std::string& month_key) {
  auto hold = database_.lock();
  const int length = days_in_month(month_key);
  const std::string first_day = month_key + "-01";
  const std::string last_day = month_key + "-" + (length < 10 ? "0" : "") + std::to_string(length);
  try {
    return database_.transaction([&] {
      const DbValue registered =
          database_.query_value("SELECT rolled FROM rollup_months WHERE rollup = ? AND store_id = ? AND month_key = ?",
                                {definition_.table, store_id, month_key});
      if (!registered.is_null()) return registered.as_integer() != 0;
      const long long marked =
          database_
              .query_value("SELECT COUNT(DISTINCT download_date) FROM " + definition_.marker_table +
                               " WHERE store_id = ? AND download_date BETWEEN ? AND ?",
                           {store_id, first_day, last_day})
              .as_integer();
      if (marked < length) return false;
      database_.execute("DELETE FROM " + definition_.table + " WHERE store_id = ? AND month_key = ?",
                        {store_id, month_key});
      bool rollable = true;
      try {
        database_.transaction(
            [&] { database_.execute(rollup_build_sql(definition_), {month_key, store_id, first_day, last_day}); });
      } catch (const DatabaseError& error) {
        // A row without a key value (files of old versions) cannot be keyed in the rollup:
        // the month is registered as read from its daily rows, until it changes.
        if (error.code() != SQLITE_CONSTRAINT_NOTNULL) throw;
        rollable = false;
      }
      database_.execute(
          "INSERT INTO rollup_months (rollup, store_id, month_key, rolled, built_at) VALUES (?, ?, ?, ?, ?)",
          {definition_.table, store_id, month_key, rollable ? 1 : 0, local_iso_now()});
      return rollable;
    });
  } catch (const DatabaseError& error) {
    // The answer stays exact without it: that store-month is read from its daily rows.
    log_line("[月汇总] " + definition_.table + " " + store_id + " " + month_key + " 构建失败: " + error.what());
    return false;
  }
}

std::vector<std::pair<std::string, std::string>> Rollup::built_months() {
  std::vector<std::pair<std::string, std::string>> months;
  for (const auto& row : database_.query(
           "SELECT store_id, month_key FROM rollup_months WHERE rollup = ? AND rolled = 1 ORDER BY store_id, month_key",
           {definition_.table})) {
    months.emplace_back(row.at(0).as_text(), row.at(1).as_text());
  }
  return months;
}

}  // namespace tabrix::store
