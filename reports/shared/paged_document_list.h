#pragma once
// The paged document list: one page of a report's stored document lines (payment lines,
// sales documents) over a date range and stores, with optional filters, the number of
// matching lines and exact totals over all of them, read inside the database.
//
// How a report plugs in:
//   1. Describe its table once (names are our own identifiers, checked):
//        DocumentListSpec spec;
//        spec.table = "payment_flow";
//        spec.filters = {{"sales_no", FilterMatch::Equal}, {"cashier_name", FilterMatch::Contains}};
//        spec.order_by = {{"created_time", true}, {"sales_no", true}, {"id", true}};
//        spec.total_columns = {"pay_amt", "pay_act_amt", "processing_fee"};
//      The order must end in a unique key (within the store and day): otherwise lines repeat
//      or go missing between pages, since the engine may order ties differently per query.
//   2. Ask for a page:
//        PagedDocumentList list(database, spec);
//        DocumentPage page = list.fetch_page({.store_ids = ids, .start_date = "2024-05-01",
//                                             .end_date = "2024-05-31",
//                                             .filters = {{"cashier_name", text}}, .page = 2, .limit = 20});
//      page.records hold every column of the page's rows; page.totals the exact sums of the
//      total columns over every matching row (not only the page). No limit (or 0) returns every
//      matching row: the "export all" case.
//   3. Build the report rows from page.records; the screen side is gui::PagedDocumentFrame
//      (app/gui/paged_document_frame.h).
//
// Every outside value is bound; a Contains filter escapes %, _ and \ (LIKE ... ESCAPE '\'),
// so a text holding them matches literally. The count and the totals come from one statement
// with the same conditions as the page, under one hold of the database lock, so the figures
// and the rows always agree.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/api_client.h"
#include "common/json.h"
#include "store/database_manager.h"
#include "store/decimal.h"
#include "store/report_row.h"

namespace tabrix::reports {

enum class FilterMatch {
  Equal,     // the whole value
  Contains,  // the value anywhere in the column, taken literally
};

struct ListFilter {
  std::string column;
  FilterMatch match = FilterMatch::Equal;
};

struct ListOrder {
  std::string column;
  bool descending = true;
};

struct DocumentListSpec {
  std::string table;
  std::vector<ListFilter> filters;
  std::vector<ListOrder> order_by;
  std::vector<std::string> total_columns;  // summed exactly over all matching rows
  // `pages` when nothing matches and a page size is given (0 for payment lines, 1 for documents).
  long long pages_when_empty = 0;
};

struct DocumentListQuery {
  std::string store_id;                // used when store_ids is empty
  std::vector<std::string> store_ids;  // non-empty: any of these stores
  std::string start_date, end_date;    // YYYY-MM-DD, both included
  // (column, value) of filters the DocumentListSpec names; an empty value is no filter.
  std::vector<std::pair<std::string, std::string>> filters;
  int page = 1;
  std::optional<int> limit;  // absent or 0: every matching row on one page
};

// The page map of a local read.
struct DocumentPage {
  long long total = 0;    // matching rows
  long long size = 0;     // the limit, or total without one
  long long pages = 1;
  long long current = 1;  // the page asked for
  std::vector<store::DbRow> records;
  std::vector<std::pair<std::string, store::Decimal>> totals;  // spec.total_columns, in order

  const store::Decimal& total_of(const std::string& column) const;
};

// A page of report rows as a document list service answers it: the page map, and as `summary`
// the exact sums of the total columns over every matching row (not only the page), keyed by
// their headings.
struct DocumentReportPage {
  long long total = 0, size = 0, pages = 1, current = 1;
  std::vector<store::ReportRow> records;
  std::vector<std::pair<std::string, store::Decimal>> summary;
};

// The report page of a local page: each record through `row_of`, and for each (heading,
// column) pair the total of that column under that heading.
DocumentReportPage report_page(const DocumentPage& page, store::ReportRow (*row_of)(const store::DbRow&),
                               const std::vector<std::pair<std::string, std::string>>& summary_columns);

// The report page of a page the cloud answered: each record through `row_of`, and for each
// (heading, key) pair the value of that key in the answer's summary.
DocumentReportPage report_page(const api::PageMap& page, store::ReportRow (*row_of)(const Json&),
                               const std::vector<std::pair<std::string, std::string>>& summary_keys);

// The epoch milliseconds from local midnight of `start` to 23:59:59.999 of `end` (YYYY-MM-DD);
// std::invalid_argument for a malformed date.
std::pair<long long, long long> local_range_ms(const std::string& start, const std::string& end);

class PagedDocumentList {
 public:
  // Throws std::invalid_argument when a table or column name of the DocumentListSpec is not a
  // plain identifier.
  PagedDocumentList(store::DatabaseManager& database, DocumentListSpec spec);

  // Throws std::invalid_argument for a filter column the DocumentListSpec does not name, and the
  // database's errors unchanged.
  DocumentPage fetch_page(const DocumentListQuery& query) const;

  const DocumentListSpec& spec() const { return spec_; }

 private:
  struct Conditions {
    std::string where;
    std::vector<store::DbValue> params;
  };
  Conditions conditions(const DocumentListQuery& query) const;

  store::DatabaseManager& database_;
  DocumentListSpec spec_;
};

// The text of a LIKE pattern that matches `text` anywhere, with % _ and \ escaped by \.
std::string contains_pattern(const std::string& text);

// A stored amount as a document list shows it, unformatted: zero (or nothing) as "0", other
// numbers in their shortest form with a whole amount keeping one place (12.0, 0.1, 1e+16).
std::string number_cell_text(const store::DbValue& value);
std::string number_cell_text(double value);

}  // namespace tabrix::reports
