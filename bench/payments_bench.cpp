// The payment reports on a generated year: 20 stores x 365 days x 600 payment lines (4.38 million
// lines, with their per-day statistics).
//   build/bin/payments_bench [database file]   (default build/bench-data/payments_bench.sqlite)
//   build/bin/payments_bench FILE --only GROUPING|page   (one measurement, for outside timing)
// 1. Each of the six statistics groupings over the whole year for all 20 stores (exact sums,
//    rows formatted, sorted, total row) against the same grouped SELECT (plain SUM) in the sqlite3
//    shell on the same file;
// 2. one filtered page of payment lines over the year (count, exact totals and the page) against
//    the same two statements in the sqlite3 shell;
// 3. storing one day of 3,000 lines with its statistics (one transaction): its time.
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "api/api_client.h"
#include "bench/bench_support.h"
#include "common/log.h"
#include "reports/catalog/report_catalog.h"
#include "reports/payments/payment_flow_data_service.h"
#include "reports/payments/payment_statistics_data_service.h"
#include "store/local_time.h"

using namespace tabrix;
using namespace tabrix::bench;

namespace {

constexpr int kStores = 20;
constexpr int kLinesPerDay = 600;
const std::array<const char*, 6> kPayNames = {"微信支付", "支付宝", "现金", "银联_刷卡", "会员储值%卡", "优惠券"};
const std::array<const char*, 4> kCashiers = {"收银员张敏", "收银员刘洋", "收银员陈静", "店长李强"};

std::vector<Json> day_lines(const std::string& date, int count, std::mt19937& random) {
  std::uniform_int_distribution<int> cents(100, 50000), pick(0, 1000000);
  std::vector<Json> lines;
  lines.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const int roll = pick(random);
    const bool refund = roll % 20 == 0;
    const double amount = (refund ? -1 : 1) * cents(random) / 100.0;
    char time[32];
    std::snprintf(time, sizeof time, "%s %02d:%02d:%02d", date.c_str(), 8 + i * 14 / count, roll % 60, i % 60);
    lines.push_back(Json{{"id", date + "-" + std::to_string(i)},
                         {"seqCmp", i + 1},
                         {"posid", "0" + std::to_string(1 + roll % 3)},
                         {"salesNo", "XS" + std::to_string(100000 + i / 2)},
                         {"salesTypeName", refund ? "退货" : "销售"},
                         {"salesType", refund ? "2" : "1"},
                         {"createdTime", time},
                         {"payDate", time},
                         {"payAmt", amount},
                         {"payActAmt", amount},
                         {"processingFee", roll % 3 == 0 ? 0.0 : static_cast<int>(amount * 0.6) / 100.0},
                         {"payName", kPayNames[static_cast<std::size_t>(roll % kPayNames.size())]},
                         {"cashierName", kCashiers[static_cast<std::size_t>((roll / 7) % kCashiers.size())]},
                         {"changeFlag", roll % 2},
                         {"allowPoint", 1}});
  }
  return lines;
}

void generate(reports::payments::PaymentFlowTables& tables) {
  std::mt19937 random(7);
  tables.database().transaction([&] {
    for_each_store_day(kStores, calendar_date(2024, 1, 1), calendar_date(2024, 12, 30),
                       [&](int s, const std::string& date) {
                         tables.upsert_payment_flow_daily_records(store_id(s), store_name(s), date,
                                                                  day_lines(date, kLinesPerDay, random));
                       });
  });
}

struct GroupingSql {
  const char* name;
  const char* grouped;  // after store_id
  const char* ordered;  // after store_name
};
const GroupingSql kGroupings[] = {
    {"pay_name", "pay_name", "pay_name"},
    {"sales_type", "download_date, sales_type, sales_type_name", "download_date, sales_type_name"},
    {"cashier_pay", "download_date, cashier_name, pay_name", "download_date, cashier_name, pay_name"},
    {"daily", "download_date", "download_date"},
    {"daily_pay_name", "download_date, pay_name", "download_date, pay_name"},
    {"posid", "download_date, posid", "download_date, posid"},
};

// The service's grouped SELECT with SUM in place of the exact sum: every dimension column,
// the largest value where it is not grouped.
std::string grouping_sql(const GroupingSql& grouping, const std::string& id_list) {
  const std::string grouped_list = ", " + std::string(grouping.grouped) + ",";
  std::string select = "SELECT store_id";
  for (const char* column : {"store_name", "download_date", "posid", "cashier_name", "sales_type", "sales_type_name",
                             "pay_name"}) {
    const bool is_grouped = grouped_list.find(std::string(" ") + column + ",") != std::string::npos;
    select += is_grouped ? std::string(", ") + column : std::string(", MAX(") + column + ") AS " + column;
  }
  return select +
         ", SUM(pay_count), SUM(total_pay_amt), SUM(total_pay_act_amt), SUM(total_processing_fee) FROM "
         "payment_statistics_daily WHERE download_date BETWEEN '2024-01-01' AND '2024-12-30' AND store_id IN (" +
         id_list + ") GROUP BY store_id, " + grouping.grouped + " ORDER BY store_name, " + grouping.ordered + ";\n";
}

constexpr const char* kPageFilter = "会员储值%卡";

std::string page_sql(const std::string& id_list) {
  const std::string where = " FROM payment_flow WHERE store_id IN (" + id_list +
                            ") AND download_date BETWEEN '2024-01-01' AND '2024-12-30' AND pay_name = '" +
                            kPageFilter + "'";
  return "SELECT COUNT(*) AS total, SUM(pay_amt), SUM(pay_act_amt), SUM(processing_fee)" + where +
         ";\nSELECT *" + where + " ORDER BY created_time DESC, sales_no DESC, id DESC LIMIT 20 OFFSET 0;\n";
}

}  // namespace

int main(int argc, char** argv) {
  const BenchFile bench(argc, argv, "payments_bench.sqlite");
  const std::filesystem::path& file = bench.path();
  const std::string only = argc > 3 && std::strcmp(argv[2], "--only") == 0 ? argv[3] : "";
  const bool fresh = bench.fresh();
  auto database = reports::open_report_database(file);
  api::ApiClient client;
  reports::payments::PaymentFlowDataService flow(client, *database);
  reports::payments::PaymentStatisticsDataService statistics(*database);
  if (fresh) {
    const auto start = Clock::now();
    generate(flow.tables());
    std::printf("generated %d stores x 365 days x %d lines in %.0f ms\n", kStores, kLinesPerDay, millis_since(start));
  }
  const GeneratedStores stores = generated_stores(kStores);
  const std::vector<std::string>& ids = stores.ids;
  const std::string& id_list = stores.sql_list;
  reports::payments::PaymentLineFilters filters;
  filters.pay_name = kPageFilter;
  if (!only.empty()) {
    // One measurement for an outside timer (warm cache, the process start included).
    if (only == "page") {
      flow.get_payment_flow_data("2024-01-01", "2024-12-30", "", filters, 1, 20, ids);
    } else {
      statistics.get_statistics_data("2024-01-01", "2024-12-30", ids, only, {}, 2);
    }
    return 0;
  }
  std::printf("statistics rows: %lld, payment lines: %lld\n",
              database->query_value("SELECT COUNT(*) FROM payment_statistics_daily").as_integer(),
              database->query_value("SELECT COUNT(*) FROM payment_flow").as_integer());

  // 1. The six groupings over the year for all stores.
  for (const GroupingSql& grouping : kGroupings) {
    long long rows = 0;
    const VersusShell best =
        versus_shell(file, std::string("payments_") + grouping.name + ".sql", grouping_sql(grouping, id_list), [&] {
          rows = statistics.get_statistics_data("2024-01-01", "2024-12-30", ids, grouping.name, {}, 2).total;
        });
    std::printf("year, %d stores, %-14s get_statistics_data %6.0f ms (%lld rows)  sqlite3 shell %6.0f ms  ratio %.2f\n",
                kStores, grouping.name, best.report, rows, best.shell, best.ratio());
  }

  // 2. One filtered page of lines over the year.
  {
    long long total = 0;
    const VersusShell best = versus_shell(file, "payments_page.sql", page_sql(id_list), [&] {
      total = flow.get_payment_flow_data("2024-01-01", "2024-12-30", "", filters, 1, 20, ids).total;
    });
    std::printf("year, %d stores, one page of lines paid by %s: get_payment_flow_data %.0f ms (%lld lines match)  "
                "sqlite3 shell %.0f ms  ratio %.2f\n",
                kStores, kPageFilter, best.report, total, best.shell, best.ratio());
  }

  // 3. One day of 3,000 lines: delete, 3,000 inserts, the day's statistics, one transaction.
  std::mt19937 random(11);
  const auto day = day_lines("2024-12-31", 3000, random);
  const double best_store =
      best_of(3, [&] { flow.tables().upsert_payment_flow_daily_records("S999", "基准门店", "2024-12-31", day); });
  std::printf("one day of 3000 lines stored with its statistics in %.1f ms (best of 3)\n", best_store);
  database->execute("DELETE FROM payment_flow WHERE store_id = 'S999'");
  database->execute("DELETE FROM payment_statistics_daily WHERE store_id = 'S999'");
  return 0;
}
