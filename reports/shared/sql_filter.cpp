/*
 * Collects conditions and their bound values side by side, one call at a time, and joins them with
 * AND in where(). Each call appends its values in the order of its question marks, so params()
 * fits where() only while both keep the order of the calls. A placeholder elsewhere in the
 * statement has to be bound in its own place around them.
 */
#include "reports/shared/sql_filter.h"

#include "reports/shared/query_support.h"
#include "store/database_manager.h"

namespace tabrix::reports {

namespace {
// A column name cannot be bound as a parameter, so it goes into the SQL text through this check.
std::string column_name(const char* column) { return store::checked_identifier(column); }
}  // namespace

SqlFilter& SqlFilter::between(const char* column, const std::string& first, const std::string& last) {
  conditions_.push_back(column_name(column) + " BETWEEN ? AND ?");
  params_.emplace_back(first);
  params_.emplace_back(last);
  return *this;
}

SqlFilter& SqlFilter::in(const char* column, const std::vector<std::string>& values) {
  if (values.empty()) return *this;
  conditions_.push_back(column_name(column) + " IN (" + placeholders(values.size()) + ")");
  for (const auto& value : values) params_.emplace_back(value);
  return *this;
}

SqlFilter& SqlFilter::equals(const char* column, const std::optional<std::string>& value) {
  // Only an absent value lifts the restriction; a present but empty one asks for rows equal to ''.
  if (!value) return *this;
  conditions_.push_back(column_name(column) + " = ?");
  params_.emplace_back(*value);
  return *this;
}

SqlFilter& SqlFilter::contains_any(const std::vector<const char*>& columns, const std::optional<std::string>& text) {
  if (!text || columns.empty()) return *this;
  // The brackets keep the ORs together once where() adds AND, which binds tighter. Two columns
  // give two question marks, so the same pattern is bound twice.
  std::string condition = "(";
  const std::string pattern = like_contains_pattern(*text);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) condition += " OR ";
    condition += column_name(columns[i]) + " LIKE ? ESCAPE '\\'";
    params_.emplace_back(pattern);
  }
  conditions_.push_back(condition + ")");
  return *this;
}

std::string SqlFilter::where() const {
  if (conditions_.empty()) return "1";
  std::string text;
  for (const auto& condition : conditions_) {
    if (!text.empty()) text += " AND ";
    text += condition;
  }
  return text;
}

std::string like_contains_pattern(const std::string& text) {
  std::string pattern = "%";
  for (char c : text) {
    // "5%_a" becomes "%5\%\_a%". The backslash is escaped too, since it is the escape character
    // itself.
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern + "%";
}

}  // namespace tabrix::reports
