/*
 * Serves pages of stored documents: it turns a list query into a count with column sums and a page
 * of rows, and reshapes pages from the database or the API into one report form. The table and
 * column names are checked once in the constructor and then written into the SQL as they are,
 * while the values a query brings are bound. fetch_page uses the same conditions for both
 * statements and runs them in one read transaction, so totals and rows agree. The number
 * formatting gives cells the same text form throughout.
 */
#include "reports/shared/paged_document_list.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <stdexcept>

#include "common/log.h"
#include "reports/shared/query_support.h"
#include "store/local_time.h"
#include "store/number_format.h"

namespace tabrix::reports {

namespace {

std::string order_clause(const std::vector<ListOrder>& order_by) {
  std::string clause;
  for (const auto& order : order_by) {
    clause += clause.empty() ? " ORDER BY " : ", ";
    clause += order.column + (order.descending ? " DESC" : " ASC");
  }
  return clause;
}

}  // namespace

// Escapes the LIKE wildcards and the escape character itself, so the text is searched for
// literally: 50%_a becomes %50\%\_a%. It works only together with the ESCAPE clause that
// conditions adds.
std::string contains_pattern(const std::string& text) {
  std::string pattern = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern + "%";
}

std::string number_cell_text(double value) {
  // Negative zero compares equal as well, so it never shows as "-0.0".
  if (value == 0.0) return "0";
  // The shortest round-trip digits, written positionally unless the exponent is below -4 or
  // 16 and above (the usual float text of scripting languages). Built in place: a month of
  // order lines formats millions of these.
  char scientific[64];
  // One byte of the buffer is held back for the terminator written next, which atoi needs to find
  // the end of the exponent.
  const auto written = std::to_chars(scientific, scientific + sizeof scientific - 1, value,
                                     std::chars_format::scientific);
  *written.ptr = '\0';
  const char* e = std::find(scientific, written.ptr, 'e');
  if (e == written.ptr) return std::string(scientific, written.ptr);  // inf or nan
  const int exponent = std::atoi(e + 1);
  const bool negative = scientific[0] == '-';
  char digits[32];
  std::size_t count = 0;
  // Gathers the significant digits without sign and point: 1234.5 is written as 1.2345e+03 and
  // leaves the digits 12345 with exponent 3. The branches below only place the point and the
  // zeros.
  for (const char* c = scientific + (negative ? 1 : 0); c < e; ++c) {
    if (*c != '.') digits[count++] = *c;
  }
  char text[128];
  std::size_t length = 0;
  const auto put = [&](char c) { text[length++] = c; };
  const auto put_digits = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) put(digits[i]);
  };
  if (negative) put('-');
  if (exponent < -4 || exponent >= 16) {
    put(digits[0]);
    if (count > 1) {
      put('.');
      put_digits(1, count);
    }
    put('e');
    put(exponent < 0 ? '-' : '+');
    const int magnitude = std::abs(exponent);
    // The exponent has at least two digits: 0.00001 becomes 1e-05, and 1e16 becomes 1e+16.
    if (magnitude < 10) put('0');
    const auto exponent_end = std::to_chars(text + length, text + sizeof text, magnitude);
    length = static_cast<std::size_t>(exponent_end.ptr - text);
  } else if (exponent < 0) {
    put('0');
    put('.');
    // 0.05 has the digit 5 and exponent -2, so one zero goes between the point and the digit.
    for (int i = 0; i < -exponent - 1; ++i) put('0');
    put_digits(0, count);
  } else if (static_cast<std::size_t>(exponent) + 1 >= count) {
    put_digits(0, count);
    for (std::size_t i = count; i < static_cast<std::size_t>(exponent) + 1; ++i) put('0');
    put('.');
    put('0');
  } else {
    // For 1234.5 the exponent 3 puts four digits before the point and the remaining 5 after it.
    const auto whole = static_cast<std::size_t>(exponent) + 1;
    put_digits(0, whole);
    put('.');
    put_digits(whole, count);
  }
  return std::string(text, length);
}

// An integer keeps its plain form, so integer 5 gives "5" but real 5 gives "5.0". NULL falls
// through to "0".
std::string number_cell_text(const store::DbValue& value) {
  if (value.is_integer()) return std::to_string(value.as_integer());
  if (value.is_real()) return number_cell_text(value.as_real());
  if (value.is_text()) return value.as_text();
  return "0";
}

// Returns a reference into this page's totals, valid only as long as they are. An unknown column
// gets the static zero, which outlives the call.
const store::Decimal& DocumentPage::total_of(const std::string& column) const {
  static const store::Decimal kZero;
  for (const auto& [name, sum] : totals) {
    if (name == column) return sum;
  }
  return kZero;
}

DocumentReportPage report_page(const DocumentPage& page, store::ReportRow (*row_of)(const store::DbRow&),
                               const std::vector<std::pair<std::string, std::string>>& summary_columns) {
  DocumentReportPage result;
  result.total = page.total;
  result.size = page.size;
  result.pages = page.pages;
  result.current = page.current;
  result.records.reserve(page.records.size());
  for (const auto& record : page.records) result.records.push_back(row_of(record));
  for (const auto& [heading, column] : summary_columns) result.summary.emplace_back(heading, page.total_of(column));
  return result;
}

DocumentReportPage report_page(const api::PageMap& page, store::ReportRow (*row_of)(const Json&),
                               const std::vector<std::pair<std::string, std::string>>& summary_keys) {
  DocumentReportPage result;
  result.total = page.total;
  result.size = page.size;
  result.pages = page.pages;
  result.current = page.current;
  result.records.reserve(page.records.size());
  for (const auto& record : page.records) result.records.push_back(row_of(record));
  for (const auto& [heading, key] : summary_keys) {
    // An absent key is replaced by an empty Json before the conversion, so each heading gets an
    // entry in the summary.
    result.summary.emplace_back(heading, store::_to_decimal(page.summary.value(key, Json())));
  }
  return result;
}

std::pair<long long, long long> local_range_ms(const std::string& start, const std::string& end) {
  const auto first = store::parse_iso_date(start);
  const auto last = store::parse_iso_date(end);
  if (!first || !last) throw std::invalid_argument("日期格式应为 YYYY-MM-DD: " + start + " / " + end);
  // Takes the start of the first day and the end of the last, so a range of one day spans that
  // whole local day.
  return {store::local_day_range(*first).start_ms, store::local_day_range(*last).end_ms};
}

PagedDocumentList::PagedDocumentList(store::DatabaseManager& database, DocumentListSpec spec)
    : database_(database), spec_(std::move(spec)) {
  // Called for the check alone, with the result dropped. These names are later joined into SQL
  // text unquoted, so a name added to the spec needs its check here too.
  store::checked_identifier(spec_.table);
  for (const auto& filter : spec_.filters) store::checked_identifier(filter.column);
  for (const auto& order : spec_.order_by) store::checked_identifier(order.column);
  for (const auto& column : spec_.total_columns) store::checked_identifier(column);
}

// Builds the WHERE text and its parameters side by side; each "?" must be added in the same step
// order as its value. A non-empty store_ids list takes the place of store_id.
PagedDocumentList::Conditions PagedDocumentList::conditions(const DocumentListQuery& query) const {
  Conditions out;
  if (!query.store_ids.empty()) {
    out.where = " WHERE store_id IN (" + placeholders(query.store_ids.size()) + ")";
    out.params.assign(query.store_ids.begin(), query.store_ids.end());
  } else {
    out.where = " WHERE store_id = ?";
    out.params.emplace_back(query.store_id);
  }
  out.where += " AND download_date BETWEEN ? AND ?";
  out.params.emplace_back(query.start_date);
  out.params.emplace_back(query.end_date);
  for (const auto& [column, value] : query.filters) {
    const auto filter = std::find_if(spec_.filters.begin(), spec_.filters.end(),
                                     [&column = column](const ListFilter& known) { return known.column == column; });
    // The column name comes from the query and goes into the SQL, so it must match one declared in
    // the spec. The test comes before the empty-value skip, so an unknown column throws even when
    // its value is empty.
    if (filter == spec_.filters.end()) throw std::invalid_argument("unknown filter column: " + column);
    if (value.empty()) continue;
    if (filter->match == FilterMatch::Equal) {
      out.where += " AND " + column + " = ?";
      out.params.emplace_back(value);
    } else {
      out.where += " AND " + column + " LIKE ? ESCAPE '\\'";
      out.params.emplace_back(contains_pattern(value));
    }
  }
  return out;
}

DocumentPage PagedDocumentList::fetch_page(const DocumentListQuery& query) const {
  const Conditions where = conditions(query);
  // A missing, zero or negative limit becomes 0, which means all rows without paging.
  const int limit = std::max(query.limit.value_or(0), 0);
  const int page = std::max(query.page, 1);

  std::string count_sql = "SELECT COUNT(*) AS total";
  for (std::size_t i = 0; i < spec_.total_columns.size(); ++i) {
    // The sums are named by position, sum_0, sum_1 and so on, and are read back under the same
    // index below.
    count_sql += ", decimal_sum(" + spec_.total_columns[i] + ") AS sum_" + std::to_string(i);
  }
  count_sql += " FROM " + spec_.table + where.where;

  std::string page_sql = "SELECT * FROM " + spec_.table + where.where + order_clause(spec_.order_by);
  std::vector<store::DbValue> page_params = where.params;
  if (limit > 0) {
    page_sql += " LIMIT ? OFFSET ?";
    page_params.emplace_back(limit);
    // Widened before multiplying, so a high page number cannot overflow int. Page 3 with a limit
    // of 50 skips 100 rows.
    page_params.emplace_back(static_cast<long long>(page - 1) * limit);
  }

  DocumentPage result;
  // Both statements run inside one transaction; without it, a write between them could give a
  // total that does not fit the rows.
  database_.read_transaction([&] {
    log_line("[SQL查询-总数] " + count_sql);
    log_line("[SQL查询-参数] " + describe_params(where.params));
    const auto counted = database_.query_one(count_sql, where.params);
    result.total = counted ? (*counted)["total"].as_integer() : 0;
    for (std::size_t i = 0; i < spec_.total_columns.size(); ++i) {
      const store::DbValue sum = counted ? (*counted)["sum_" + std::to_string(i)] : store::DbValue();
      result.totals.emplace_back(spec_.total_columns[i], store::_to_decimal(sum));
    }
    log_line("[SQL查询-数据] " + page_sql);
    log_line("[SQL查询-参数] " + describe_params(page_params));
    result.records = database_.query(page_sql, page_params);
  });
  log_line("[SQL查询-结果] 查询到 " + std::to_string(result.records.size()) + " 条记录，总计 " +
           std::to_string(result.total) + " 条");

  result.current = page;
  if (limit > 0) {
    result.size = limit;
    // Rounds up: 101 rows with a limit of 50 give (101 + 49) / 50 = 3 pages. With no rows, the
    // spec decides the page count.
    result.pages = result.total > 0 ? (result.total + limit - 1) / limit : spec_.pages_when_empty;
  } else {
    result.size = result.total;
    result.pages = 1;
  }
  return result;
}

}  // namespace tabrix::reports
