/*
 * Prepares SQLite files for bridge tests by running a whole script through a short-lived
 * connection and by filling a fixed set of report tables. run_sql opens, executes, closes and only
 * then reports a failed script as an exception, so fill_store_tables needs no handling of its own.
 * Nothing is kept open between calls; the file is the only shared state.
 */
#pragma once
#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace tabrix::testing {

// Runs SQL statements on a database file (created when missing) for test fixtures.
inline void run_sql(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error("open failed");
  // Waits up to 5 seconds for a lock held by another connection to the same file, instead of
  // failing at once with SQLITE_BUSY.
  sqlite3_busy_timeout(db, 5000);
  char* error = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  // error stays null when the script succeeds, and a std::string must not be built from null. The
  // text is copied here because the next line frees it.
  std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error(message);
}

// Rows of a few report tables and markers: stores s2 (in category sales) and s1, s3 elsewhere.
inline void fill_store_tables(const std::filesystem::path& file) {
  // The tables are created only when missing, but the inserts are unconditional, so a second call
  // on the same file doubles the rows. The odd rows are deliberate inputs: s2 has two names on two
  // dates, one store_id is empty, one store_name is NULL, and s1 has downloads on both sides of a
  // month end (05-31 and 06-01).
  run_sql(file, R"(
    CREATE TABLE IF NOT EXISTS sales_category_daily (store_id TEXT, store_name TEXT, download_date TEXT);
    CREATE TABLE IF NOT EXISTS item_sales_daily (store_id TEXT, store_name TEXT, download_date TEXT);
    CREATE TABLE IF NOT EXISTS vendor_purchase_downloads (store_id TEXT, store_name TEXT, download_date TEXT,
                                                          downloaded_at TEXT);
    CREATE TABLE IF NOT EXISTS sales_daily_downloads (store_id TEXT, store_name TEXT, download_date TEXT,
                                                      downloaded_at TEXT);
    CREATE TABLE IF NOT EXISTS item_sales_daily_downloads (store_id TEXT, store_name TEXT, download_date TEXT,
                                                           downloaded_at TEXT);
    INSERT INTO sales_category_daily (store_id, store_name, download_date) VALUES ('s2', '二店', '2024-05-01'), ('s2', '二店改名', '2024-05-02'),
                                            ('', '空', '2024-05-01');
    INSERT INTO item_sales_daily (store_id, store_name, download_date) VALUES ('s1', NULL, '2024-05-01'), ('s2', '别名', '2024-05-01');
    INSERT INTO vendor_purchase_downloads (store_id, store_name, download_date, downloaded_at) VALUES ('s3', '三店', '2024-05-01', '');
    INSERT INTO sales_daily_downloads (store_id, store_name, download_date, downloaded_at)
      VALUES ('s1', 'a', '2024-05-01', ''), ('s2', 'b', '2024-05-01', ''), ('s2', 'b', '2024-05-02', ''),
             ('s1', 'a', '2024-05-31', ''), ('s1', 'a', '2024-06-01', '');
    INSERT INTO item_sales_daily_downloads (store_id, store_name, download_date, downloaded_at)
      VALUES ('s3', 'c', '2024-05-03', '');
  )");
}

}  // namespace tabrix::testing
