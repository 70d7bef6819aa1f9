#pragma once
// The WHERE clause of a report's range queries, built from fixed column names of our own and
// bound values: a date range, an optional store list, an exact value, a "contains" search.
//
//   SqlFilter filter;
//   filter.between("download_date", start, end).in("store_id", store_ids).equals("vendor_name", vendor);
//   db.query("SELECT ... FROM t WHERE " + filter.where() + " GROUP BY ...", filter.params());
#include <optional>
#include <string>
#include <vector>

#include "store/db_value.h"

namespace tabrix::reports {

class SqlFilter {
 public:
  SqlFilter& between(const char* column, const std::string& first, const std::string& last);
  // Nothing when the list is empty (no restriction).
  SqlFilter& in(const char* column, const std::vector<std::string>& values);
  // Nothing when the value is absent.
  SqlFilter& equals(const char* column, const std::optional<std::string>& value);
  // Any of the columns contains the text (LIKE with %, _ and \ escaped; ASCII letters ignore
  // case). Nothing when the text is absent.
  SqlFilter& contains_any(const std::vector<const char*>& columns, const std::optional<std::string>& text);

  // "1" when nothing was added.
  std::string where() const;
  const std::vector<store::DbValue>& params() const { return params_; }

 private:
  std::vector<std::string> conditions_;
  std::vector<store::DbValue> params_;
};

// The text as a LIKE pattern matching it literally anywhere: "%" + escaped + "%", with ESCAPE '\'.
std::string like_contains_pattern(const std::string& text);

}  // namespace tabrix::reports
