/*
 * Writes and reads the item sales of a store. Downloaded records become ItemRowValues and replace
 * the store's day in the daily table; a range is read back through the rollup as exact aggregate
 * rows, and such rows can be saved as a month's summary. Both writers bind through bind_row, whose
 * order has to match the shared insert statement. Day markers are kept apart from the rows:
 * storing a day does not mark it, and clearing markers also deletes the summaries of the months
 * touched.
 */
#include "reports/item_sales/item_sales_tables.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "common/log.h"
#include "reports/item_sales/item_record.h"
#include "reports/item_sales/item_sales_schema.h"
#include "reports/item_sales/item_sales_sql.h"
#include "reports/shared/vendor_register.h"
#include "reports/shared/record_fields.h"
#include "store/number_format.h"

namespace tabrix::reports::item_sales {

namespace {

using store::DbValue;
using store::Decimal;

// Keeps the first place of each id, so {"2", "1", "2"} becomes {"2", "1"} and the rollup is asked
// about each store once.
std::vector<std::string> distinct_in_order(const std::vector<std::string>& ids) {
  std::vector<std::string> out;
  for (const auto& id : ids) {
    if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
  }
  return out;
}

// For log lines only: quotes inside an item are not escaped. An empty list gives "[]".
std::string joined_list(const std::vector<std::string>& items) {
  std::string text = "[";
  for (std::size_t i = 0; i < items.size(); ++i) text += (i ? ", '" : "'") + items[i] + "'";
  return text + "]";
}

// Pushes only the middle of a row: the caller adds store id, store name and period before it and
// the download flag after it. The pointers let the loop run over the texts without copying them
// twice.
void bind_row(std::vector<DbValue>& params, const ItemRowValues& row) {
  for (const std::string* text : {&row.item_id, &row.item_name, &row.item_code, &row.self_num, &row.category_name,
                                  &row.category_id, &row.unit_name, &row.vendor_name, &row.vendor_id,
                                  &row.brand_name, &row.brand_id}) {
    params.emplace_back(*text);
  }
  for (double figure : row.figures) params.emplace_back(figure);
  params.emplace_back(row.order_channel);
  params.emplace_back(row.sales_type);
  params.emplace_back(row.cashier_name);
}

store::RollupQuery aggregation_query(const std::vector<std::string>& store_ids, const std::string& start_date,
                                     const std::string& end_date, const std::optional<std::string>& item_code_filter,
                                     const std::optional<std::string>& vendor_name_filter) {
  using store::RollupOutput;
  // One result row stands for one pair of item id and item code over all the stores asked for. The
  // vendor is not part of the group, so an item with two vendors gives one row that shows the
  // greater name.
  store::RollupQuery query;
  query.operation = "get_aggregated_item_sales";
  query.store_ids = store_ids;
  query.start_date = start_date;
  query.end_date = end_date;
  query.outputs = {RollupOutput::key("item_id"), RollupOutput::key("item_code")};
  for (const char* text : {"item_name", "self_num", "category_name", "unit_name", "vendor_name", "brand_name",
                           "order_channel", "sales_type", "cashier_name", "download_flag"}) {
    query.outputs.push_back(RollupOutput::greatest(text));
  }
  // Prices and rates are asked for as sum and count, because averages of parts cannot be averaged
  // again: 10 from one row and 20 from three make 70 / 4 = 17.5, not 15.
  query.outputs.insert(query.outputs.end(),
                       {RollupOutput::sum("qty", "total_qty"), RollupOutput::sum("sales_qty", "total_sales_qty"),
                        RollupOutput::sum("retail_price", "sum_retail_price"),
                        RollupOutput::count("retail_price", "count_retail_price"),
                        RollupOutput::sum("cost_price", "total_cost_price"),
                        RollupOutput::sum("sales_price", "total_sales_price"),
                        RollupOutput::sum("purchase_price", "sum_purchase_price"),
                        RollupOutput::count("purchase_price", "count_purchase_price"),
                        RollupOutput::sum("gain", "total_gain"),
                        RollupOutput::sum("sales_price_percent", "sum_sales_price_percent"),
                        RollupOutput::count("sales_price_percent", "count_sales_price_percent"),
                        RollupOutput::sum("association_rate", "sum_association_rate"),
                        RollupOutput::count("association_rate", "count_association_rate"),
                        RollupOutput::sum("average_discount_rate", "sum_discount_rate"),
                        RollupOutput::count("average_discount_rate", "count_discount_rate"),
                        RollupOutput::sum("ly_amt", "total_ly_amt")});
  // Only an absent filter is skipped here. An empty text that is present would select the rows
  // whose item code is empty, so the caller has to turn empty filters into absent ones first.
  if (item_code_filter) query.filters.push_back({"item_code", "item_code = ?", {*item_code_filter}});
  if (vendor_name_filter) {
    // Both sides are trimmed, so blanks around a name don't matter, but the whole name has to
    // match.
    query.filters.push_back({"vendor_name", std::string(kTrimmedVendorColumn) + " = ?", {trimmed(*vendor_name_filter)}});
  }
  query.group_by = {"item_id", "item_code"};
  // The id and code settle the order of items with equal sales; the stable sort in
  // get_aggregated_item_sales leaves equal rows in the order they arrive.
  query.order_by = "CAST(total_sales_price AS REAL) DESC, item_id, item_code";
  return query;
}

std::optional<Decimal> average(const store::DbRow& row, const char* sum_column, const char* count_column) {
  const long long count = row[count_column].as_integer();
  // No counted figures gives no value rather than 0, which also keeps the division below from
  // dividing by zero.
  if (count <= 0) return std::nullopt;
  return store::_to_decimal(row[sum_column]) / Decimal(count);
}

ItemAggregateRow aggregate_row(const store::DbRow& row) {
  ItemAggregateRow out;
  out.item_id = row["item_id"].as_text();
  out.item_code = row["item_code"].as_text();
  out.item_name = row["item_name"].as_text();
  out.self_num = row["self_num"].as_text();
  out.category_name = row["category_name"].as_text();
  out.unit_name = row["unit_name"].as_text();
  out.vendor_name = row["vendor_name"].as_text();
  out.brand_name = row["brand_name"].as_text();
  out.order_channel = row["order_channel"].as_text();
  out.sales_type = row["sales_type"].as_text();
  out.cashier_name = row["cashier_name"].as_text();
  out.download_flag = row["download_flag"].as_text();
  out.total_qty = store::_to_decimal(row["total_qty"]);
  out.total_sales_qty = store::_to_decimal(row["total_sales_qty"]);
  out.total_cost_price = store::_to_decimal(row["total_cost_price"]);
  out.total_sales_price = store::_to_decimal(row["total_sales_price"]);
  out.total_gain = store::_to_decimal(row["total_gain"]);
  out.total_ly_amt = store::_to_decimal(row["total_ly_amt"]);
  // With a positive quantity the prices are weighted: sales of 100 for 4 pieces make 25 each,
  // whatever the single rows said. At a zero or negative quantity that quotient has no use as a
  // price, so the plain average of the stored prices takes its place.
  if (out.total_sales_qty > Decimal()) {
    out.avg_retail_price = out.total_sales_price / out.total_sales_qty;
    out.avg_purchase_price = out.total_cost_price / out.total_sales_qty;
  } else {
    out.avg_retail_price = average(row, "sum_retail_price", "count_retail_price");
    out.avg_purchase_price = average(row, "sum_purchase_price", "count_purchase_price");
  }
  // The rates are plain averages over the counted rows; a row that sold 100 pieces weighs no more
  // than one that sold 1.
  out.avg_sales_price_percent = average(row, "sum_sales_price_percent", "count_sales_price_percent");
  out.avg_association_rate = average(row, "sum_association_rate", "count_association_rate");
  out.avg_discount_rate = average(row, "sum_discount_rate", "count_discount_rate");
  return out;
}

// The table stores plain numbers, so a missing average is saved as 0 and can't be told from a real
// 0 afterwards.
double as_double(const std::optional<Decimal>& value) { return value ? value->to_double() : 0.0; }

ItemRowValues monthly_values(const ItemAggregateRow& row) {
  // The aggregate has no category, vendor or brand ids, so these stay empty in the monthly table.
  ItemRowValues values;
  // Id and code are trimmed because they form the key under which rows are merged and stored.
  values.item_id = trimmed(row.item_id);
  values.item_name = row.item_name;
  values.item_code = trimmed(row.item_code);
  values.self_num = row.self_num;
  values.category_name = row.category_name;
  values.unit_name = row.unit_name;
  values.vendor_name = row.vendor_name;
  values.brand_name = row.brand_name;
  // The order is that of the Figure enum below and of the figure columns in the insert; a swapped
  // pair would compile and store figures under the wrong names.
  values.figures = {row.total_qty.to_double(),        row.total_sales_qty.to_double(),
                    as_double(row.avg_retail_price),  row.total_cost_price.to_double(),
                    row.total_sales_price.to_double(), as_double(row.avg_purchase_price),
                    row.total_gain.to_double(),       as_double(row.avg_sales_price_percent),
                    as_double(row.avg_association_rate), as_double(row.avg_discount_rate),
                    row.total_ly_amt.to_double()};
  values.order_channel = row.order_channel;
  values.sales_type = row.sales_type;
  values.cashier_name = row.cashier_name;
  return values;
}

// Positions in ItemRowValues::figures, so the order matters and new figures can't be put in
// between without moving the others.
enum Figure { kQty, kSalesQty, kRetail, kCost, kSales, kPurchase, kGain, kPercent, kAssociation, kDiscount, kLyAmt };

// A second row of an item already seen adds its totals; prices follow the summed figures.
void merge_into(ItemRowValues& kept, const ItemRowValues& more) {
  auto& f = kept.figures;
  for (int summed : {kQty, kSalesQty, kCost, kSales, kGain, kLyAmt}) f[summed] += more.figures[summed];
  // Sales of 30 for 3 pieces merged with 50 for 1 give 80 / 4 = 20. If the summed quantity is not
  // positive, the prices of the row kept first stay.
  if (f[kSalesQty] > 0) {
    f[kRetail] = f[kSales] / f[kSalesQty];
    f[kPurchase] = f[kCost] / f[kSalesQty];
  }
  for (int averaged : {kPercent, kAssociation, kDiscount}) f[averaged] = (f[averaged] + more.figures[averaged]) / 2;
}

}  // namespace

// Lists each month the range touches, both ends included: 2024-11-15 to 2025-01-03 gives 2024-11,
// 2024-12 and 2025-01. A reversed range or an unreadable date gives an empty list, on which
// clear_item_sales_monthly does nothing.
std::vector<std::string> _month_keys_between(const std::string& start_date, const std::string& end_date) {
  std::vector<std::string> keys;
  const auto parse = [](const std::string& date, int& year, int& month) {
    // Only year and month are read, so "2024-11" is as good as a full date.
    if (date.size() < 7 || date[4] != '-') return false;
    // std::stoi throws on text without a number, which counts as an unreadable date here.
    try {
      year = std::stoi(date.substr(0, 4));
      month = std::stoi(date.substr(5, 2));
    } catch (const std::exception&) {
      return false;
    }
    return month >= 1 && month <= 12;
  };
  int year = 0, month = 0, end_year = 0, end_month = 0;
  if (!parse(start_date, year, month) || !parse(end_date, end_year, end_month)) return keys;
  while (year < end_year || (year == end_year && month <= end_month)) {
    char key[16];
    // Zero padding matters because the key is compared as text with month_key: "2024-3" would not
    // find "2024-03".
    std::snprintf(key, sizeof key, "%04d-%02d", year, month);
    keys.emplace_back(key);
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
  return keys;
}

ItemSalesTables::ItemSalesTables(store::DatabaseManager& database)
    : db_(database), markers_(database, kMarkerTable), rollup_(database, item_sales_rollup()) {}

// The marker says that a day was downloaded. Rows can't say it, since a day without sales leaves
// none.
void ItemSalesTables::mark_item_day_downloaded(const std::string& store_id, const std::string& store_name,
                                               const std::string& date_string) {
  markers_.mark(store_id, store_name, date_string);
}

bool ItemSalesTables::is_item_day_downloaded(const std::string& store_id, const std::string& date_string) {
  return markers_.is_marked(store_id, date_string);
}

void ItemSalesTables::clear_item_downloaded_dates(const std::string& store_id, const std::string& start_date,
                                                  const std::string& end_date,
                                                  const std::vector<std::string>& store_ids) {
  // Held over both steps, so that nobody else taking this lock finds the markers cleared but the
  // summaries still there.
  auto hold = db_.lock();
  const auto month_keys = _month_keys_between(start_date, end_date);
  markers_.clear(store_id, start_date, end_date, store_ids);
  // Whole months go even when the range is shorter: clearing only 2024-03-05 deletes the summary
  // of 2024-03, because it includes that day.
  clear_item_sales_monthly(store_id, store_ids, month_keys);
}

void ItemSalesTables::clear_item_sales_monthly(const std::string& store_id, const std::vector<std::string>& store_ids,
                                               const std::vector<std::string>& month_keys) {
  if (month_keys.empty()) return;
  std::vector<std::string> stores = store_ids;
  // The single id counts only when the list is empty. With neither, nothing is deleted; it does
  // not mean all stores.
  if (stores.empty() && !store_id.empty()) stores.push_back(store_id);
  if (stores.empty()) return;
  // One transaction for all pairs of store and month, so a failure does not leave only some of
  // them deleted.
  db_.transaction([&] {
    for (const auto& store : stores) {
      for (const auto& key : month_keys) {
        db_.execute("DELETE FROM item_sales_monthly WHERE store_id = ? AND month_key = ?", {store, key});
      }
    }
  });
  log_line("[月表清除] stores=" + joined_list(stores) + " months=" + joined_list(month_keys));
}

void ItemSalesTables::upsert_item_daily_records(const std::string& store_id, const std::string& store_name,
                                                const std::string& date_string, const std::vector<Json>& records) {
  // Everything is read before the first write: a bad figure leaves the day as it was.
  std::vector<ItemRowValues> rows;
  // Vendors are gathered before the checks below, so a name found only on a skipped record is
  // registered too, provided that at least one row is stored.
  std::set<std::string> vendors;
  for (const auto& record : records) {
    const std::string vendor = trimmed(record_text(record, "vendorName"));
    if (!vendor.empty()) vendors.insert(vendor);
    if (is_item_subtotal_record(record)) continue;
    if (item_record_id(record).empty() && item_record_code(record).empty()) continue;
    rows.push_back(item_row_from_record(record));
  }
  // Without a usable row the day's stored rows stay as they are; an empty list does not clear the
  // day.
  if (rows.empty()) return;

  // A later row with the same key replaces the earlier one (the table's unique key).
  const std::string insert = item_table_insert_sql(ItemPeriod::Daily, /*replace=*/true);
  db_.transaction([&] {
    // Replacing by key is not enough: an item that is missing from the new records would otherwise
    // keep its old row.
    db_.execute("DELETE FROM item_sales_daily WHERE store_id = ? AND download_date = ?", {store_id, date_string});
    std::vector<DbValue> params;
    for (const auto& row : rows) {
      // The values follow item_table_columns: store id, store name, date, the texts and figures of
      // bind_row, then the flag.
      params.clear();
      params.emplace_back(store_id);
      params.emplace_back(store_name);
      params.emplace_back(date_string);
      bind_row(params, row);
      params.emplace_back("daily");
      db_.execute(insert, params);
    }
    // Inside the transaction, so the names are saved together with the rows they came from.
    VendorRegister(db_)._upsert_vendors(vendors);
  });
}

void ItemSalesTables::upsert_item_monthly_records(const std::string& store_id, const std::string& store_name,
                                                  const std::string& month_key,
                                                  const std::vector<ItemAggregateRow>& rows) {
  std::vector<ItemRowValues> merged;
  // Maps a key to its index in merged, which keeps the rows in the order they first appeared.
  std::map<std::pair<std::string, std::string>, std::size_t> position;
  for (const auto& row : rows) {
    // A total row among the input is not an item; stored, it would count the whole month a second
    // time.
    if (row.item_name == "总计") continue;
    ItemRowValues values = monthly_values(row);
    if (values.item_id.empty() && values.item_code.empty()) continue;
    const auto key = std::make_pair(values.item_id, values.item_code);
    const auto found = position.find(key);
    // Keys that differ only in blanks meet here after trimming: " 12" and "12" with the same code
    // become one row instead of breaking the table's unique key.
    if (found == position.end()) {
      position.emplace(key, merged.size());
      merged.push_back(std::move(values));
    } else {
      merge_into(merged[found->second], values);
    }
  }
  // As with a day, nothing to store leaves the month's earlier summary in place.
  if (merged.empty()) return;

  // A plain insert is enough, since the keys in merged are unique and the month's old rows are
  // deleted first.
  const std::string insert = item_table_insert_sql(ItemPeriod::Monthly);
  db_.transaction([&] {
    db_.execute("DELETE FROM item_sales_monthly WHERE store_id = ? AND month_key = ?", {store_id, month_key});
    std::vector<DbValue> params;
    for (const auto& values : merged) {
      params.clear();
      params.emplace_back(store_id);
      params.emplace_back(store_name);
      params.emplace_back(month_key);
      bind_row(params, values);
      params.emplace_back("monthly");
      db_.execute(insert, params);
    }
  });
}

std::vector<ItemAggregateRow> ItemSalesTables::get_aggregated_item_sales(
    const std::string& store_id, const std::string& start_date, const std::string& end_date,
    const std::vector<std::string>& store_ids, const std::optional<std::string>& item_code_filter,
    const std::optional<std::string>& vendor_name_filter) {
  // The list wins over the single id, which is used only when no list is given.
  const std::vector<std::string> stores = store_ids.empty() ? std::vector<std::string>{store_id}
                                                            : distinct_in_order(store_ids);
  std::vector<ItemAggregateRow> rows;
  for (const auto& row : rollup_.aggregate(
           aggregation_query(stores, start_date, end_date, item_code_filter, vendor_name_filter))) {
    rows.push_back(aggregate_row(row));
  }
  // Exact figures decide the order (the statement's own order is a hint only).
  std::stable_sort(rows.begin(), rows.end(), [](const ItemAggregateRow& a, const ItemAggregateRow& b) {
    return a.total_sales_price > b.total_sales_price;
  });
  return rows;
}

SeriesSource ItemSalesTables::received_series_source(const std::optional<std::string>& item_code_filter,
                                                     const std::optional<std::string>& vendor_name_filter) {
  // The series reads the daily rows and has to select the same ones as the report: the item code
  // must match exactly, the vendor after trimming. Unlike aggregation_query, it skips empty
  // filters itself.
  SeriesSource source{kDailyTable, "sales_price", {"item_id", "item_code"}, {}, {}};
  if (item_code_filter && !item_code_filter->empty()) source.filters.emplace_back("item_code", *item_code_filter);
  if (vendor_name_filter && !vendor_name_filter->empty()) {
    source.filters.emplace_back(kTrimmedVendorColumn, trimmed(*vendor_name_filter));
  }
  return source;
}

}  // namespace tabrix::reports::item_sales
