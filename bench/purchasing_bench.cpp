// Vendor purchases and the item flow on a generated year: 20 stores x 365 days x 40 vendors
// (292,000 rows) and x 400 items for each of the order types CInReturn and CIn (5.84 million rows).
//   build/bin/purchasing_bench [database file]   (default build/bench-data/purchasing_bench.sqlite)
// Each measure is the best of three runs against the same statements in the sqlite3 shell on the
// same file (plain SUM where the report adds exactly):
// 1. vendor purchase get_aggregated_data over the year for all stores (rows and totals);
// 2. item flow get_aggregated_data over the year, CInReturn (rows and totals);
// 3. the reconciliation of one quarter for the 20 stores, against the two grouped SELECTs
//    (per day, store and vendor, of each report) it needs;
// 4. storing one day of 400 items and one of 40 vendors (one transaction each).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "api/api_client.h"
#include "bench/bench_support.h"
#include "common/log.h"
#include "reports/catalog/report_catalog.h"
#include "reports/item_flow/item_flow_data_service.h"
#include "reports/vendor_purchase/vendor_purchase_data_service.h"
#include "store/local_time.h"

using namespace tabrix;
using namespace tabrix::bench;

namespace {

// generate runs only when bench.fresh() is true, so a changed size does not reach a database that
// is reused. The labels passed to compare carry the store count as text and are changed by hand.
constexpr int kStores = 20;
constexpr int kVendors = 40;
constexpr int kItems = 400;

// Both record builders name their vendors through this function, so the two tables share the
// vendor_name values that the reconciliation groups on. Item 85 belongs to vendor 85 % 40 = 5,
// written as 供应商105.
std::string vendor_name(int v) { return "供应商" + std::to_string(100 + v); }

// Money as the service writes it: whole cents.
double cents(std::mt19937& random, int low, int high) { return std::uniform_int_distribution<int>(low, high)(random) / 100.0; }
// std::round takes halves away from zero, so refunds round like purchases. The result is still a
// double, the nearest one to the whole cents.
double round2(double value) { return std::round(value * 100) / 100; }

Json vendor_record(int v, std::mt19937& random) {
  const double qty = std::uniform_int_distribution<int>(1, 500)(random);
  const double cost = cents(random, 1000, 900000);
  const double return_qty = std::uniform_int_distribution<int>(0, 5)(random);
  // A record with no returned quantity gets no return amount either, and then draws nothing from
  // the generator. The number of draws per record therefore varies, and a change here shifts all
  // the records generated after it.
  const double return_cost = return_qty > 0 ? cents(random, 100, 5000) : 0;
  return Json{{"vendorId", "V" + std::to_string(100 + v)}, {"vendorName", vendor_name(v)},
              {"vendorCode", "GYS" + std::to_string(v)},     {"inCount", 2},
              {"qty", qty},                                   {"costAmt", cost},
              {"salesAmt", round2(cost * 1.3)},               {"inCostDiffSalesAmt", round2(cost * 0.3)},
              {"returnQty", return_qty},                      {"returnAmt", return_cost},
              {"returnSalesAmt", round2(return_cost * 1.3)},  {"sumAmt", round2(cost - return_cost)},
              {"sumQty", qty - return_qty},                   {"unTaxCostAmt", round2(cost / 1.13)},
              {"costTaxAmt", round2(cost - cost / 1.13)},     {"unTaxReturnAmt", round2(return_cost / 1.13)},
              {"returnTaxAmt", round2(return_cost - return_cost / 1.13)},
              {"unTaxSumAmt", round2((cost - return_cost) / 1.13)},
              {"sumTaxAmt", round2((cost - return_cost) * 0.13 / 1.13)}};
}

// The sign of the quantity carries through to every amount. With qty -2 and price 10.00, costAmt
// is -20.00, totalAmt -26.00, profit -6.00, unTaxCostAmt -17.70 and costTaxAmt -2.30, while the
// two unit prices stay positive.
Json flow_record(int item, std::mt19937& random) {
  // Whole numbers from -3 to 40. Zero can occur and gives a row whose amounts are all zero, which
  // counts as neither incoming nor returned in the reconciliation's SQL.
  const double qty = std::uniform_int_distribution<int>(-3, 40)(random) / 1.0;
  const double price = cents(random, 100, 9000);
  const double cost = round2(qty * price);
  // profitRate can be a constant because profit is 0.3 and totalAmt 1.3 times the cost: 0.3 / 1.3
  // = 23.08 %, whatever the price. If either factor changes, this figure has to change too.
  return Json{{"itemCode", "69" + std::to_string(100000 + item)}, {"itemName", "商品" + std::to_string(item)},
              {"selfNum", "A" + std::to_string(10000 + item)},     {"specification", "500ml"},
              {"cateName", "类别" + std::to_string(item % 30)},     {"vendorName", vendor_name(item % kVendors)},
              {"color", nullptr},                                  {"size", 0},
              {"realTransQty", qty},                               {"unitName", "个"},
              {"avgPrice", round2(price * 1.3)},                   {"costPrice", price},
              {"costAmt", cost},                                   {"totalAmt", round2(cost * 1.3)},
              {"profit", round2(cost * 0.3)},                      {"profitRate", 23.08},
              {"unTaxCostAmt", round2(cost / 1.13)},               {"costTaxAmt", round2(cost - cost / 1.13)}};
}

void generate(store::DatabaseManager& database, reports::vendor_purchase::VendorPurchaseTables& vendors,
              reports::item_flow::ItemFlowTables& flow) {
  // A fixed seed makes each newly generated file hold the same data with the same standard
  // library, so timings of separate files can be compared. All records draw from this one
  // generator, so their order matters as well.
  std::mt19937 random(7);
  database.transaction([&] {
    // 2024 is a leap year, so 365 days end on 30 December. The 31st stays free for the one-day
    // storing measure in main.
    const auto first = calendar_date(2024, 1, 1), last = calendar_date(2024, 12, 30);
    for_each_store_day(kStores, first, last, [&](int s, const std::string& date) {
      std::vector<Json> records;
      for (int v = 0; v < kVendors; ++v) records.push_back(vendor_record(v, random));
      vendors.upsert_vendor_purchase_records(store_id(s), store_name(s), date, records);
      vendors.mark_vendor_purchase_downloaded(store_id(s), store_name(s), date);
      // Only CInReturn is queried later. The CIn rows make up the other half of the table, so the
      // order_type condition has something to filter out.
      for (const char* type : {"CInReturn", "CIn"}) {
        std::vector<Json> items;
        for (int i = 0; i < kItems; ++i) items.push_back(flow_record(i, random));
        flow.upsert_item_flow_records(store_id(s), store_name(s), date, type, items);
        flow.mark_item_flow_downloaded(store_id(s), store_name(s), date, type);
      }
    });
  });
}

// Best of three of the report against the shell running the statements in `sql`.
void compare(const char* name, const std::filesystem::path& file, const std::string& sql,
             const std::function<std::size_t()>& report) {
  // Set anew by each call of the report, so the printed count is that of its last run.
  std::size_t rows = 0;
  const VersusShell best = versus_shell(file, "purchasing_query.sql", sql, [&] { rows = report(); });
  std::printf("%s: report %.0f ms (%zu rows)  sqlite3 shell %.0f ms  ratio %.2f\n", name, best.report, rows, best.shell,
              best.ratio());
}

}  // namespace

int main(int argc, char** argv) {
  const BenchFile bench(argc, argv, "purchasing_bench.sqlite");
  const std::filesystem::path& file = bench.path();
  const bool fresh = bench.fresh();
  auto database = reports::open_report_database(file);
  // Serves only to construct the services; no login is made here, and the measures read and write
  // the local database.
  api::ApiClient client;
  reports::vendor_purchase::VendorPurchaseDataService vendors(client, *database);
  reports::item_flow::ItemFlowDataService flow(client, *database);
  if (fresh) {
    const auto start = Clock::now();
    generate(*database, vendors.tables(), flow.tables());
    std::printf("generated %d stores x 365 days: %d vendors, %d items x 2 order types, in %.0f ms\n", kStores,
                kVendors, kItems, millis_since(start));
  }
  // The same stores in two forms: ids goes to the services and sql_list into the shell's
  // statements. Both sides must cover the same stores for the ratio to mean anything.
  const GeneratedStores generated = generated_stores(kStores);
  const std::vector<std::string>& ids = generated.ids;
  const std::string& id_list = generated.sql_list;
  const std::string stores = "store_id IN (" + id_list + ")";

  // vendor_sums follows the grouping columns, so each entry starts with a comma: ", SUM(in_count),
  // SUM(qty)". vendor_totals opens its SELECT, so its first entry has none: "SUM(in_count),
  // SUM(qty)".
  std::string vendor_sums, vendor_totals;
  for (const char* column : {"in_count", "qty", "cost_amt", "sales_amt", "in_cost_diff_sales_amt", "return_qty",
                             "return_amt", "return_sales_amt", "sum_amt", "sum_qty", "un_tax_cost_amt", "cost_tax_amt",
                             "un_tax_return_amt", "return_tax_amt", "un_tax_sum_amt", "sum_tax_amt"}) {
    vendor_sums += std::string(", SUM(") + column + ")";
    vendor_totals += std::string(vendor_totals.empty() ? "SUM(" : ", SUM(") + column + ")";
  }
  // The shell prints every group, 20 stores x 40 vendors = 800 on the generated data, and then the
  // totals row. The report is asked for page 1 of 20 rows, so the printed row count comes from its
  // "total" and not from the page's length.
  compare("vendor purchase, year, 20 stores", file,
          "SELECT store_id, store_name, vendor_id, vendor_name, vendor_code" + vendor_sums +
              " FROM vendor_purchase_daily WHERE download_date BETWEEN '2024-01-01' AND '2024-12-30' AND " + stores +
              " GROUP BY store_id, store_name, vendor_id, vendor_name, vendor_code ORDER BY SUM(cost_amt) DESC, "
              "vendor_name;\nSELECT " +
              vendor_totals + " FROM vendor_purchase_daily WHERE download_date BETWEEN '2024-01-01' AND '2024-12-30' AND " +
              stores + ";\n",
          [&] { return vendors.get_aggregated_data("2024-01-01", "2024-12-30", ids, 1, 20)["total"].get<std::size_t>(); });

  // Shared by the grouped and the totals statement. It has no closing semicolon, so that either
  // GROUP BY or the end of the statement can follow.
  const std::string flow_where =
      " FROM item_flow_daily WHERE download_date BETWEEN '2024-01-01' AND '2024-12-30' AND order_type = 'CInReturn' AND " +
      stores;
  // Prices are summed times quantity because they cannot be added across days: 2 pieces at 10.00
  // and 3 at 20.00 give 80.00, which over 5 pieces is 16.00. unit_name is not grouped on, hence
  // the MAX.
  compare("item flow, year, 20 stores, CInReturn", file,
          "SELECT store_id, store_name, item_code, item_name, self_num, specification, cate_name, vendor_name, "
          "MAX(unit_name), SUM(real_trans_qty), SUM(avg_price * real_trans_qty), SUM(cost_price * real_trans_qty), "
          "SUM(cost_amt), SUM(total_amt), SUM(profit), SUM(un_tax_cost_amt), SUM(cost_tax_amt)" +
              flow_where +
              " GROUP BY store_id, store_name, item_code, item_name, self_num, specification, cate_name, vendor_name "
              "ORDER BY SUM(cost_amt) DESC, item_name;\nSELECT SUM(real_trans_qty), SUM(cost_amt), SUM(total_amt), "
              "SUM(profit), SUM(un_tax_cost_amt), SUM(cost_tax_amt)" +
              flow_where + ";\n",
          [&] {
            return flow.get_aggregated_data("2024-01-01", "2024-12-30", "CInReturn", ids, 1, 20)["total"]
                .get<std::size_t>();
          });

  // These are 91 days. Each vendor has 400 / 40 = 10 items, so 728,000 item rows group to 91 x 20
  // x 40 = 72,800, as many as the vendor table has for the quarter.
  const std::string quarter = "download_date BETWEEN '2024-04-01' AND '2024-06-30' AND " + stores;
  // Item rows carry returns as negative figures, while the vendor table has columns of their own
  // for them, so the CASE sums split by sign. Quantities 5, -2 and 0 give a net of 3, 5 incoming
  // and 2 returned. A group with no negative row yields NULL there, not 0.
  compare("reconciliation, quarter, 20 stores", file,
          "SELECT download_date, store_id, MAX(store_name), vendor_name, SUM(real_trans_qty), SUM(cost_amt), "
          "SUM(CASE WHEN real_trans_qty > 0 THEN real_trans_qty END), SUM(CASE WHEN cost_amt > 0 THEN cost_amt END), "
          "SUM(CASE WHEN real_trans_qty < 0 THEN -real_trans_qty END), SUM(CASE WHEN cost_amt < 0 THEN -cost_amt END) "
          "FROM item_flow_daily WHERE order_type = 'CInReturn' AND " +
              quarter +
              " GROUP BY download_date, store_id, vendor_name ORDER BY store_id, download_date, vendor_name;\n"
              "SELECT download_date, store_id, MAX(store_name), vendor_name, SUM(qty), SUM(cost_amt), SUM(return_qty), "
              "SUM(return_amt), SUM(sum_qty), SUM(sum_amt) FROM vendor_purchase_daily WHERE " +
              quarter + " GROUP BY download_date, store_id, vendor_name ORDER BY store_id, download_date, vendor_name;\n",
          [&] {
            // The row count printed for this measure is checked_vendor, not a number of
            // differences. The two tables' amounts are drawn independently, so their figures are
            // not expected to agree.
            const auto result = flow.reconcile_with_vendor_purchase("2024-04-01", "2024-06-30", "CInReturn", ids);
            return static_cast<std::size_t>(result.checked_vendor);
          });

  // The records are built before the clock starts, so only the storing is timed.
  std::mt19937 random(11);
  std::vector<Json> items, vendor_day;
  for (int i = 0; i < kItems; ++i) items.push_back(flow_record(i, random));
  for (int v = 0; v < kVendors; ++v) vendor_day.push_back(vendor_record(v, random));
  double best_items = 1e18, best_vendors = 1e18;
  // Each run stores the same store and date, so the second and third meet the rows of the one
  // before.
  for (int run = 0; run < 3; ++run) {
    auto start = Clock::now();
    flow.tables().upsert_item_flow_records("S999", "基准门店", "2024-12-31", "CInReturn", items);
    best_items = std::min(best_items, millis_since(start));
    start = Clock::now();
    vendors.tables().upsert_vendor_purchase_records("S999", "基准门店", "2024-12-31", vendor_day);
    best_vendors = std::min(best_vendors, millis_since(start));
  }
  std::printf("one day stored: %d items in %.1f ms, %d vendors in %.1f ms (best of 3)\n", kItems, best_items, kVendors,
              best_vendors);
  // Removes the rows of the storing measure so that a reused file keeps its generated contents. If
  // a run stops before this, their date still lies outside the ranges queried above.
  database->execute("DELETE FROM item_flow_daily WHERE store_id = 'S999'");
  database->execute("DELETE FROM vendor_purchase_daily WHERE store_id = 'S999'");
  return 0;
}
