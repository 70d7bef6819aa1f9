/*
 * Settles what a query asks for and shapes what it answers. The ReportQuery methods resolve stores
 * and filters, result_columns gives each heading its kind, and finished_result joins columns and
 * rows and sets the flag by which ResultTable tells its total row. No function here reads the
 * database.
 */
#include "reports/shared/report_descriptor.h"

#include <algorithm>

#include "reports/shared/record_fields.h"

namespace tabrix::reports {

std::vector<std::string> ReportQuery::stores_or_own() const {
  // Still empty when neither list nor own store is set, so a caller must be ready for no store at
  // all.
  if (!store_ids.empty() || own_store_id.empty()) return store_ids;
  return {own_store_id};
}

std::optional<std::string> ReportQuery::filter(const std::string& key) const {
  const auto found = filters.find(key);
  if (found == filters.end()) return std::nullopt;
  std::string value = trimmed(found->second);
  if (value.empty()) return std::nullopt;
  return value;
}

std::vector<std::string> ResultTable::headings() const {
  std::vector<std::string> out;
  out.reserve(columns.size());
  for (const auto& column : columns) out.push_back(column.heading);
  return out;
}

// The first of equal headings wins. The pointer aims into `columns`, so it dangles once that
// vector changes or the table is gone.
const ResultColumn* ResultTable::column(const std::string& heading) const {
  for (const auto& column : columns) {
    if (column.heading == heading) return &column;
  }
  return nullptr;
}

std::optional<store::Decimal> ResultTable::figure(std::string_view text) {
  // Drops one percent sign only: "12.5%" is parsed as 12.5, not 0.125, and a lone "%" becomes
  // empty and gives nothing.
  if (!text.empty() && text.back() == '%') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  return store::Decimal::parse(text);
}

std::vector<ResultColumn> result_columns(const std::vector<std::string>& headings, const std::vector<std::string>& texts,
                                         const std::vector<std::string>& ratios) {
  const auto among = [](const std::vector<std::string>& list, const std::string& heading) {
    return std::find(list.begin(), list.end(), heading) != list.end();
  };
  std::vector<ResultColumn> columns;
  columns.reserve(headings.size());
  for (const auto& heading : headings) {
    // Texts are checked before ratios, so a heading in both lists is a text.
    const ColumnKind kind =
        among(texts, heading) ? ColumnKind::Text : among(ratios, heading) ? ColumnKind::Ratio : ColumnKind::Figure;
    columns.push_back({heading, kind});
  }
  return columns;
}

ReportResult finished_result(std::vector<ResultColumn> columns, std::vector<store::ReportRow> rows,
                             const std::function<bool(const store::ReportRow&)>& is_total) {
  ReportResult result;
  result.columns = std::move(columns);
  // Must run before the rows are moved away on the next line. An empty `is_total` means no total
  // row.
  result.has_total_row = !rows.empty() && is_total && is_total(rows.back());
  result.rows = std::move(rows);
  return result;
}

api::ApiClient& offline_reader_client() {
  static api::ApiClient client;
  return client;
}

}  // namespace tabrix::reports
