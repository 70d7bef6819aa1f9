#pragma once
// The register of every vendor name ever seen in a download (item sales and item profit both
// feed it); it only grows.
#include <set>
#include <string>
#include <vector>

namespace tabrix::store {
class DatabaseManager;
}

namespace tabrix::reports {

inline constexpr const char* kVendorTable = "vendors";

// A report table's vendor_name without the blanks the service puts around it: a vendor filter
// compares this with the trimmed name chosen from the register.
inline constexpr const char* kTrimmedVendorColumn = "TRIM(vendor_name, ' ' || char(9, 10, 11, 12, 13, 12288))";

// The vendor register's schema group, the last statements of the schema step.
void create_vendor_schema(store::DatabaseManager& database);

class VendorRegister {
 public:
  explicit VendorRegister(store::DatabaseManager& database) : db_(database) {}

  // Inserts the names not yet registered and stamps every given name's updated_at with one
  // local time. Joins the caller's transaction when there is one.
  void _upsert_vendors(const std::set<std::string>& names);
  // Every non-empty name, ascending.
  std::vector<std::string> get_all_vendors();

 private:
  store::DatabaseManager& db_;
};

}  // namespace tabrix::reports
