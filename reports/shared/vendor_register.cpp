/*
 * Keeps one row per vendor name in the `vendors` table. The schema step has to run first, because
 * the upsert's conflict clause depends on the UNIQUE constraint created there. Names are stored
 * exactly as given, so two spellings that differ in blanks are two vendors.
 */
#include "reports/shared/vendor_register.h"

#include "store/database_manager.h"
#include "store/local_time.h"

namespace tabrix::reports {

void create_vendor_schema(store::DatabaseManager& db) {
  db.execute_script(
      "CREATE TABLE IF NOT EXISTS vendors (\n"
      "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
      "    vendor_name TEXT NOT NULL UNIQUE,\n"
      "    created_at TEXT NOT NULL,\n"
      "    updated_at TEXT NOT NULL\n"
      ")");
  // The UNIQUE constraint indexes vendor_name; the separate index older versions made on it
  // only doubled the work.
  db.execute_script("DROP INDEX IF EXISTS idx_vendors_name");
}

void VendorRegister::_upsert_vendors(const std::set<std::string>& names) {
  if (names.empty()) return;
  const std::string now = store::local_iso_now();
  // One transaction for the whole set: a failure part way leaves none of these names half
  // registered.
  db_.transaction([&] {
    for (const auto& name : names) {
      db_.execute(
          "INSERT INTO vendors (vendor_name, created_at, updated_at) VALUES (?, ?, ?) "
          "ON CONFLICT(vendor_name) DO UPDATE SET updated_at = excluded.updated_at",
          {name, now, now});
    }
  });
}

std::vector<std::string> VendorRegister::get_all_vendors() {
  std::vector<std::string> names;
  for (const auto& row : db_.query(
           "SELECT vendor_name FROM vendors WHERE vendor_name IS NOT NULL AND vendor_name <> '' ORDER BY vendor_name")) {
    names.push_back(row["vendor_name"].as_text());
  }
  return names;
}

}  // namespace tabrix::reports
