/*
 * Stores downloaded days of vendor purchases and answers range queries over them. Storing a day
 * replaces its rows, while the download markers are written by a separate call. Queries on the
 * daily rows share one filter, and those that add figures do it with decimal_sum, so amounts stay
 * exact until a sum is turned into a JSON number. The SQL column lists and the loops over figures
 * both come from kFigureColumns, which keeps names, parameters and results in step.
 */
#include "reports/vendor_purchase/vendor_purchase_tables.h"

#include <algorithm>
#include <array>

#include "reports/shared/query_support.h"
#include "reports/shared/record_fields.h"
#include "reports/shared/sql_filter.h"
#include "reports/vendor_purchase/vendor_purchase_schema.h"
#include "store/local_time.h"
#include "store/number_format.h"

namespace tabrix::reports::vendor_purchase {

namespace {

using store::DbValue;
using store::Decimal;

// figures[i] belongs to kFigureColumns[i] and is read from kFigureFields[i]. Reordering one of
// these arrays without the other would store figures under the wrong column without an error.
struct StoredRow {
  std::string vendor_id, vendor_name, vendor_code;
  std::array<double, kFigureColumns.size()> figures{};
};

// Gives 22 placeholders, six for the leading columns and sixteen for the figures, in the order in
// which upsert_vendor_purchase_records binds them. The update part covers the columns outside the
// conflict key, so a second record of the same vendor overwrites the first completely.
std::string insert_sql() {
  std::string columns = "store_id, store_name, download_date, vendor_id, vendor_name, vendor_code";
  std::string updates = "store_name = excluded.store_name, vendor_name = excluded.vendor_name, "
                        "vendor_code = excluded.vendor_code";
  for (const char* column : kFigureColumns) {
    columns += std::string(", ") + column;
    updates += std::string(", ") + column + " = excluded." + column;
  }
  return "INSERT INTO vendor_purchase_daily (" + columns + ") VALUES (" +
         placeholders(6 + kFigureColumns.size()) + ") ON CONFLICT (store_id, download_date, vendor_id) DO UPDATE SET " +
         updates;
}

// The result begins with a comma so that it can follow other columns: an empty prefix gives ",
// decimal_sum(in_count) AS in_count" and so on. A caller with nothing in front has to cut the
// first two characters.
std::string sums_sql(const char* prefix) {
  std::string sums;
  for (const char* column : kFigureColumns) {
    sums += std::string(", decimal_sum(") + column + ") AS " + prefix + column;
  }
  return sums;
}

// download_date is a text column, so the range is right only for dates whose text order is their
// day order, with the year first and month and day padded with zeros.
SqlFilter range_filter(const std::string& start_date, const std::string& end_date,
                       const std::vector<std::string>& store_ids, const std::optional<std::string>& vendor_name) {
  SqlFilter filter;
  filter.between("download_date", start_date, end_date).in("store_id", store_ids).equals("vendor_name", vendor_name);
  return filter;
}

// An exact sum as a JSON number (the double nearest to it), null when there was nothing to add.
Json sum_value(const DbValue& value) {
  // Null must stay apart from zero: the screen rows show null as an empty cell and zero as a
  // figure.
  if (value.is_null()) return nullptr;
  return store::_to_decimal(value).to_double();
}

}  // namespace

// The database is held by reference and also handed to the marker table, so it must outlive this
// object.
VendorPurchaseTables::VendorPurchaseTables(store::DatabaseManager& database)
    : db_(database),
      markers_(database, kMarkerTable,
               {.remark = store::MarkerTableOptions::Remark::ReplaceRow, .extra_key = {}, .now = store::local_iso_now_micro}) {}

// Storing a day does not mark it. Call this after upsert_vendor_purchase_records has succeeded;
// marked first, a day whose storing fails would count as downloaded without its rows.
void VendorPurchaseTables::mark_vendor_purchase_downloaded(const std::string& store_id, const std::string& store_name,
                                                           const std::string& date_string) {
  markers_.mark(store_id, store_name, date_string);
}

bool VendorPurchaseTables::is_vendor_purchase_day_downloaded(const std::string& store_id,
                                                             const std::string& date_string) const {
  return markers_.is_marked(store_id, date_string);
}

// Removes markers and leaves the daily rows in place, so queries still return the old figures
// until the day is stored again.
void VendorPurchaseTables::clear_vendor_purchase_downloaded_dates(const std::string& store_id,
                                                                  const std::string& start_date,
                                                                  const std::string& end_date,
                                                                  const std::vector<std::string>& store_ids) {
  markers_.clear(store_id, start_date, end_date, store_ids);
}

void VendorPurchaseTables::upsert_vendor_purchase_records(const std::string& store_id, const std::string& store_name,
                                                          const std::string& date_string,
                                                          const std::vector<Json>& records) {
  // Everything is read before the first write: a bad figure leaves the day as it was.
  std::vector<StoredRow> rows;
  for (const auto& record : records) {
    StoredRow row;
    row.vendor_name = trimmed(record_text(record, "vendorName"));
    // The name is trimmed before this test, so a padded total line is recognized too. The test
    // ignores the id: a line with this name is skipped even when it has one.
    if (row.vendor_name == "合计") continue;
    const std::string id = trimmed(record_text(record, "vendorId"));
    if (id.empty() && row.vendor_name.empty()) continue;
    // A record without an id is keyed by its name: an empty id with the name "A" is stored under
    // vendor_id "A". Under an empty key, two such vendors of one day would collide and the later
    // would overwrite the earlier.
    row.vendor_id = id.empty() ? row.vendor_name : id;
    row.vendor_code = record_text(record, "vendorCode");
    for (std::size_t i = 0; i < kFigureFields.size(); ++i) row.figures[i] = record_number(record, kFigureFields[i]);
    rows.push_back(std::move(row));
  }

  static const std::string insert = insert_sql();
  db_.transaction([&] {
    // Deleting first removes vendors that are absent from the new answer, which the upsert alone
    // would leave behind. An empty record list therefore clears the day.
    db_.execute("DELETE FROM vendor_purchase_daily WHERE store_id = ? AND download_date = ?", {store_id, date_string});
    std::vector<DbValue> params;
    for (const auto& row : rows) {
      // The assignment discards the previous row's values, and the figures are then appended
      // behind these six.
      params = {store_id, store_name, date_string, row.vendor_id, row.vendor_name, row.vendor_code};
      for (double figure : row.figures) params.emplace_back(figure);
      db_.execute(insert, params);
    }
  });
}

std::vector<Json> VendorPurchaseTables::get_vendor_purchase_records(
    const std::string& start_date, const std::string& end_date, const std::vector<std::string>& store_ids,
    const std::optional<std::string>& vendor_name_filter) {
  return get_vendor_purchase_records_with_summary(start_date, end_date, store_ids, vendor_name_filter).records;
}

VendorPurchaseTables::RecordsWithSummary VendorPurchaseTables::get_vendor_purchase_records_with_summary(
    const std::string& start_date, const std::string& end_date, const std::vector<std::string>& store_ids,
    const std::optional<std::string>& vendor_name_filter) {
  const SqlFilter filter = range_filter(start_date, end_date, store_ids, vendor_name_filter);
  // The names are part of the group, so a vendor renamed within the range gives one record per
  // name: id 7 stored as "A" on one day and as "B" on the next comes back as two records.
  const auto rows = db_.query("SELECT store_id, store_name, vendor_id, vendor_name, vendor_code" + sums_sql("") +
                                  " FROM vendor_purchase_daily WHERE " + filter.where() +
                                  " GROUP BY store_id, store_name, vendor_id, vendor_name, vendor_code",
                              filter.params());
  // Ordered by the exact summed cost, then vendor name (and store, vendor id for ties).
  struct Keyed {
    Decimal cost;
    // Points into rows, which must stay alive and unchanged until the records are built.
    const store::DbRow* row;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(rows.size());
  // The cost is converted once per row, so the sort compares ready decimals. Compared as texts,
  // "900" would rank above "1000".
  for (const auto& row : rows) keyed.push_back({store::_to_decimal(row["cost_amt"]), &row});
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.cost != b.cost) return a.cost > b.cost;
    // These are the five group columns, so equal costs still get a fixed order. Without it a
    // record could move between pages from one call to the next.
    for (const char* column : {"vendor_name", "store_id", "store_name", "vendor_id", "vendor_code"}) {
      const std::string left = (*a.row)[column].as_text(), right = (*b.row)[column].as_text();
      if (left != right) return left < right;
    }
    return false;
  });
  RecordsWithSummary out;
  out.records.reserve(keyed.size());
  // An empty optional means that nothing was added, which a plain zero could not tell from a real
  // sum of zero.
  std::array<std::optional<Decimal>, kFigureColumns.size()> totals;
  for (const auto& [cost, row] : keyed) {
    Json record = Json::object();
    for (const char* column : {"store_id", "store_name", "vendor_id", "vendor_name", "vendor_code"}) {
      record[column] = (*row)[column].as_text();
    }
    for (std::size_t i = 0; i < kFigureColumns.size(); ++i) {
      const DbValue& value = (*row)[kFigureColumns[i]];
      record[kFigureColumns[i]] = sum_value(value);
      // Adds the exact decimals and not the doubles put into the record: 0.1 and 0.2 make 0.3
      // here, where doubles would give 0.30000000000000004.
      if (!value.is_null()) totals[i] = totals[i].value_or(Decimal()) + store::_to_decimal(value);
    }
    out.records.push_back(std::move(record));
  }
  out.summary = Json::object();
  // The sixteen keys are present even when no row matched; their values are null then.
  for (std::size_t i = 0; i < kFigureColumns.size(); ++i) {
    out.summary[std::string("ttl_") + kFigureColumns[i]] = totals[i] ? Json(totals[i]->to_double()) : Json(nullptr);
  }
  return out;
}

Json VendorPurchaseTables::get_vendor_purchase_summary(const std::string& start_date, const std::string& end_date,
                                                       const std::vector<std::string>& store_ids,
                                                       const std::optional<std::string>& vendor_name_filter) {
  const SqlFilter filter = range_filter(start_date, end_date, store_ids, vendor_name_filter);
  std::string sums = sums_sql("ttl_");
  // substr(2) drops the leading comma and space of the column list. Without GROUP BY the aggregate
  // query yields one row even when nothing matches, with null sums.
  const auto row = db_.query_one("SELECT " + sums.substr(2) + " FROM vendor_purchase_daily WHERE " + filter.where(),
                                 filter.params());
  Json totals = Json::object();
  for (const char* column : kFigureColumns) {
    const std::string key = std::string("ttl_") + column;
    totals[key] = row ? sum_value((*row)[key]) : Json(nullptr);
  }
  return totals;
}

std::vector<std::string> VendorPurchaseTables::get_vendor_purchase_vendor_names(const std::string& start_date,
                                                                                const std::string& end_date,
                                                                                const std::vector<std::string>& store_ids) {
  const SqlFilter filter = range_filter(start_date, end_date, store_ids, std::nullopt);
  std::vector<std::string> names;
  // Names that are null or blank are left out, as they would make useless filter choices. The
  // order is SQLite's plain byte order, not a Chinese collation.
  for (const auto& row : db_.query("SELECT DISTINCT vendor_name FROM vendor_purchase_daily WHERE " + filter.where() +
                                       " AND vendor_name IS NOT NULL AND TRIM(vendor_name) != '' ORDER BY vendor_name",
                                   filter.params())) {
    names.push_back(row.at(0).as_text());
  }
  return names;
}

// Serves both daily forms: the vendor fragment is either empty or added to the select, group and
// order lists together, since adding it to just one would break the grouping. Vendors are grouped
// by name here, so two ids sharing a name on one store-day merge into one row. MAX(store_name)
// keeps the store name out of the group, so differing names cannot split a store-day.
std::vector<store::DbRow> VendorPurchaseTables::daily_totals(bool per_vendor, const std::string& start_date,
                                                             const std::string& end_date,
                                                             const std::vector<std::string>& store_ids,
                                                             const std::optional<std::string>& vendor_name_filter) {
  const SqlFilter filter = range_filter(start_date, end_date, store_ids, vendor_name_filter);
  const std::string vendor = per_vendor ? ", vendor_name" : "";
  return db_.query("SELECT download_date, store_id, MAX(store_name) AS store_name" + vendor +
                       ", decimal_sum(qty) AS qty, decimal_sum(cost_amt) AS cost_amt, "
                       "decimal_sum(return_qty) AS return_qty, decimal_sum(return_amt) AS return_amt, "
                       "decimal_sum(sum_qty) AS sum_qty, decimal_sum(sum_amt) AS sum_amt "
                       "FROM vendor_purchase_daily WHERE " +
                       filter.where() + " GROUP BY download_date, store_id" + vendor + " ORDER BY store_id, download_date" +
                       vendor,
                   filter.params());
}

std::vector<store::DbRow> VendorPurchaseTables::get_vendor_purchase_daily_totals(
    const std::string& start_date, const std::string& end_date, const std::vector<std::string>& store_ids,
    const std::optional<std::string>& vendor_name_filter) {
  return daily_totals(false, start_date, end_date, store_ids, vendor_name_filter);
}

std::vector<store::DbRow> VendorPurchaseTables::get_vendor_purchase_daily_vendor_totals(
    const std::string& start_date, const std::string& end_date, const std::vector<std::string>& store_ids,
    const std::optional<std::string>& vendor_name_filter) {
  return daily_totals(true, start_date, end_date, store_ids, vendor_name_filter);
}

// Answered from the markers and not from the daily rows, so a day that was downloaded and marked
// but had no vendor records still counts as downloaded.
StoreDays VendorPurchaseTables::get_vendor_purchase_downloaded_dates(const std::string& start_date,
                                                                    const std::string& end_date,
                                                                    const std::vector<std::string>& store_ids) {
  return markers_.marked_store_days(start_date, end_date, store_ids);
}

}  // namespace tabrix::reports::vendor_purchase
