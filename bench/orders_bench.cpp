// The sales order reports on a generated year: 20 stores x 365 days x 300 documents (2.19 million
// documents) with 2 to 6 item lines each (8.03 million lines).
//   build/bin/orders_bench [database file]   (default build/bench-data/orders_bench.sqlite)
//   build/bin/orders_bench FILE --only open|lines   (one run in its own process: the peak memory)
// 1. One page of the order list paid with "会员储值%卡" over the year for all 20 stores (the
//    count, the twenty exact totals of the total row and the page) against the same two
//    statements (plain SUM) in the sqlite3 shell; then each statement alone, ours and the shell's;
// 2. the order-lines report of June for 20 stores (every line in memory as report rows): its time
//    against the same SELECT in the sqlite3 shell, and the peak memory of a process that runs it
//    against one that only opens the file;
// 3. storing one day of 2,500 documents, and their item lines, each in one transaction.
//
// Generating goes through the real store path for seven template days of one store, then copies
// them inside the database to every store-day of the year (fresh ids, dates and sales numbers).
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "api/api_client.h"
#include "bench/bench_support.h"
#include "reports/catalog/report_catalog.h"
#include "reports/orders/sales_detail_data_service.h"
#include "reports/orders/sales_list_data_service.h"
#include "reports/orders/sales_list_rows.h"
#include "reports/orders/sales_order_columns.h"

using namespace tabrix;
using namespace tabrix::reports::orders;
using bench::Clock;
using bench::millis_since;
using bench::versus_shell;
using bench::VersusShell;
using bench::store_id;

namespace {

constexpr int kStores = 20;
constexpr int kDocumentsPerDay = 300;
// Must stay at 9 or below: template_date and the SQL in copy_template both write the day as a zero
// followed by one digit. Seven days in turn also give each weekday its own template day.
constexpr int kTemplateDays = 7;
constexpr const char* kTemplateStore = "TPL";
// The % belongs to the payment name, but LIKE would read it as a wildcard, so main puts this text
// through contains_pattern and declares an ESCAPE character.
constexpr const char* kPayFilter = "会员储值%卡";
// Lines per document, in turn: 3.67 on average, 1,100 a day.
constexpr std::array<int, 12> kLinesPerDocument = {3, 4, 2, 5, 4, 3, 6, 2, 4, 3, 4, 4};
const std::array<const char*, 4> kCashiers = {"收银员张敏", "收银员刘洋", "收银员陈静", "店长李强"};

// Turns 0 into 2000-01-01 and 6 into 2000-01-07. The year 2000 keeps template rows apart from the
// 2024 days that are copied from them.
std::string template_date(int d) { return "2000-01-0" + std::to_string(d + 1); }

// Works in whole cents to avoid rounding. The sign is written separately because the integer
// division loses it below one unit: -50 / 100 is 0, yet the text has to be -0.50.
std::string money_text(int cents) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%d.%02d", cents < 0 ? "-" : "", std::abs(cents) / 100, std::abs(cents) % 100);
  return text;
}

// The payment text of a document: one or two means of payment with their amounts.
std::string pay_info(int roll, int cents) {
  // The roll picks by its remainder modulo 20: 0 to 6 the first name, 7 to 11 the second, 12 to 14
  // the third, 15 and 16 the fourth, 17 to 19 the fifth. The fifth is the one main filters by, so
  // about 15 percent of documents carry it alone.
  static const std::array<const char*, 6> names = {"微信支付", "支付宝", "现金", "银联_刷卡", "会员储值%卡", "优惠券"};
  const char* first = names[static_cast<std::size_t>(roll % 20 < 7 ? 0 : roll % 20 < 12 ? 1 : roll % 20 < 15 ? 2
                                                      : roll % 20 < 17 ? 3 : 4)];
  // One roll in 23 is paid by two means. The second amount is the remainder, not another half, so
  // the parts add up to the total: 1001 cents become 5.00 and 5.01.
  if (roll % 23 == 0) return std::string("现金:") + money_text(cents / 2) + ",会员储值%卡:" + money_text(cents - cents / 2);
  return std::string(first) + ":" + money_text(cents);
}

// The lines of one document stand next to each other, in the order of the documents, and point to
// their document by salesId, which equals its id.
struct GeneratedDay {
  std::vector<Json> documents, lines;
};

// Builds the records of one store-day as the JSON the store path takes. Every choice comes from
// the passed generator, so the order of the draws matters: adding or moving one changes all data
// after it. The date must be written YYYY-MM-DD because its parts are cut out by position.
GeneratedDay day_records(const std::string& date, int documents, std::mt19937& random) {
  std::uniform_int_distribution<int> pick(0, 1000000), price(150, 9000);
  GeneratedDay day;
  day.documents.reserve(static_cast<std::size_t>(documents));
  for (int d = 0; d < documents; ++d) {
    // One roll per document decides membership, refund, cashier, payment and till, so these are
    // linked. A multiple of 40 is also a multiple of 4, which makes each refund a member's
    // document.
    const int roll = pick(random);
    const bool member = roll % 4 == 0;
    const bool refund = roll % 40 == 0;
    const int sign = refund ? -1 : 1;
    char time[32];
    // Spreads the documents over the hours 8 to 21: with 300 documents, number 299 gives 8 + 299 *
    // 14 / 300 = 21. The minute comes from the roll, so times within an hour do not rise with d.
    std::snprintf(time, sizeof time, "%s %02d:%02d:%02d", date.c_str(), 8 + d * 14 / documents, roll % 60, d % 60);
    // The prefix must stay two characters long, because copy_template cuts the number off from the
    // third character on.
    const std::string sales_no = "XS" + std::to_string(100000 + d);
    // Date and position make the id unique within one store only: the first document of 2000-01-01
    // gets 72000010110000. copy_template puts the store and the new day in front to keep copies
    // apart.
    const std::string document_id = "7" + date.substr(0, 4) + date.substr(5, 2) + date.substr(8, 2) + std::to_string(10000 + d);
    // Uses the same expression as the cashierCode fields below, so name and code always belong
    // together: roll 14 gives the third name and C102. Changing the number of cashiers means
    // changing the literal 4 there too.
    const std::string cashier = kCashiers[static_cast<std::size_t>((roll / 7) % kCashiers.size())];
    const int line_count = kLinesPerDocument[static_cast<std::size_t>(d) % kLinesPerDocument.size()];
    int retail = 0, sales = 0, cost = 0;
    std::string info;
    for (int l = 0; l < line_count; ++l) {
      // Name, code, category, brand and vendor are all derived from this number, so an item looks
      // the same wherever it is sold.
      const int item = pick(random) % 500;
      const int unit = price(random), qty = 1 + pick(random) % 3;
      // Sales are 95 percent and cost 70 percent of the retail amount, in cents cut towards zero:
      // a unit of 333 cents sold once gives 316 and 233. The sign makes refund amounts negative.
      const int line_sales = sign * unit * qty * 95 / 100, line_cost = sign * unit * qty * 70 / 100;
      // The document totals are summed from the already cut line amounts, in integer cents, so
      // they equal the sum of the lines exactly. Division by 100 happens only when a record is
      // written.
      retail += sign * unit * qty;
      sales += line_sales;
      cost += line_cost;
      // payInfo stays empty here because the payment text needs the document's total, which is
      // known only after its last line.
      day.lines.push_back(Json{{"salesId", document_id},
                               {"salesNo", sales_no},
                               {"salesTime", time},
                               {"salesType", refund ? "R" : "S"},
                               {"payInfo", ""},
                               {"itemName", "商品" + std::to_string(item)},
                               {"itemCode", "69" + std::to_string(100000 + item)},
                               {"selfNum", "H" + std::to_string(item)},
                               {"specificateion", "500g"},
                               {"batchStockNo", ""},
                               {"cateName", "类别" + std::to_string(item % 40)},
                               {"cateCode", std::to_string(10 + item % 40)},
                               {"custGradeName", member ? "普通会员" : ""},
                               {"brandName", "品牌" + std::to_string(item % 30)},
                               {"vendorName", "供应商" + std::to_string(item % 25)},
                               {"unitName", "个"},
                               {"retailPrice", unit / 100.0},
                               {"vipprice", unit * 98 / 100 / 100.0},
                               {"salesPrice", unit * 95 / 100 / 100.0},
                               {"singleDiscByName", ""},
                               {"salesQty", sign * qty},
                               {"costPrice", unit * 70 / 100 / 100.0},
                               {"sumCostPrice", line_cost / 100.0},
                               {"salesAmt", line_sales / 100.0},
                               {"gain", (line_sales - line_cost) / 100.0},
                               {"roundAmt", 0},
                               {"singleTTLDiscAmt", sign * unit * qty * 5 / 100 / 100.0},
                               {"fullOrderTTLDiscAmt", 0},
                               {"allDefine", nullptr},
                               {"vipdiscAmt", member ? line_sales / 100 / 100.0 : 0.0},
                               {"discountAmt", nullptr},
                               {"fullMarkdownAmt", 0},
                               {"ttldiscAmt", sign * unit * qty * 5 / 100 / 100.0},
                               {"cashierCode", "C" + std::to_string(100 + (roll / 7) % 4)},
                               {"cashierName", cashier},
                               {"salespersonName", roll % 6 == 0 ? "导购王芳" : ""},
                               {"salespersonCode", roll % 6 == 0 ? "G01" : ""},
                               {"custCode", member ? "VIP" + std::to_string(880000 + roll % 9000) : ""},
                               {"custName", member ? "会员" + std::to_string(roll % 500) : ""},
                               {"custPhone", member ? "138" + std::to_string(10000000 + roll % 89999999) : ""},
                               {"isStock", 1},
                               {"isFree", "否"},
                               {"orderChannel", "门店"},
                               {"posId", "0" + std::to_string(1 + roll % 3)},
                               {"define2", ""},
                               {"define3", ""},
                               {"externCode", ""},
                               {"id", document_id + "-" + std::to_string(l)},
                               {"shardingDB", 3}});
    }
    info = pay_info(roll, sales);
    // Fills in the payment text for this document's lines only, which are the last line_count
    // entries. With documents of 3 and 4 lines stored, the second one starts at 7 - 4 = 3.
    for (std::size_t l = day.lines.size() - static_cast<std::size_t>(line_count); l < day.lines.size(); ++l) {
      day.lines[l]["payInfo"] = info;
    }
    // Takes a contained tax of 13 percent out of the sales: 11300 cents leave 10000. taxAmt below
    // is the difference, here 1300, so both parts add up to the sales amount whatever the
    // rounding.
    const int untaxed = sales * 100 / 113;
    // changeAmt is set when the payment text begins with cash and fills the amount up to the next
    // full ten: 2350 cents give 6.50. The outer % 1000 turns an exact multiple into 0 rather than
    // 10.00. profitRate is a fixed text that fits the percentages above: 25 of 95 is 26.32
    // percent.
    day.documents.push_back(Json{{"seqCmp", d + 1},
                                 {"detail", ""},
                                 {"salesNo", sales_no},
                                 {"salesType", refund ? "R" : "S"},
                                 {"handoverCode", "H" + date + "-0" + std::to_string(1 + roll % 3)},
                                 {"posid", "0" + std::to_string(1 + roll % 3)},
                                 {"cashierName", cashier},
                                 {"cashierCode", "C" + std::to_string(100 + (roll / 7) % 4)},
                                 {"salesTime", time},
                                 {"retailAmt", retail / 100.0},
                                 {"salesAmt", sales / 100.0},
                                 {"costAmt", cost / 100.0},
                                 {"changeAmt", info.rfind("现金", 0) == 0 ? (1000 - sales % 1000) % 1000 / 100.0 : 0.0},
                                 {"roundAmt", roll % 11 == 0 ? sales % 10 / 100.0 : 0.0},
                                 {"payInfo", info},
                                 {"singleTTLDiscAmt", (retail - sales) / 100.0},
                                 {"fullOrderTTLDiscAmt", 0},
                                 {"discountAmt", nullptr},
                                 {"vipdiscAmt", member ? sales / 100 / 100.0 : 0.0},
                                 {"fullMarkdownAmt", 0},
                                 {"ttldiscAmt", (retail - sales) / 100.0},
                                 {"deliverFee", nullptr},
                                 {"boxFee", nullptr},
                                 {"serviceFee", 0},
                                 {"gainAmt", (sales - cost) / 100.0},
                                 {"profitRate", "26.32%"},
                                 {"custCode", member ? "VIP" + std::to_string(880000 + roll % 9000) : ""},
                                 {"custName", member ? "会员" + std::to_string(roll % 500) : ""},
                                 {"custGradeName", member ? "普通会员" : ""},
                                 {"custPhone", member ? "138" + std::to_string(10000000 + roll % 89999999) : ""},
                                 {"custBalance", member ? roll % 100000 / 100.0 : 0.0},
                                 {"ttlpointValue", member ? roll % 3000 : 0},
                                 {"returnSalesNo", ""},
                                 {"voidSalesNo", ""},
                                 {"status", "已完成"},
                                 {"postype", "POS"},
                                 {"salesmanName1", roll % 6 == 0 ? "导购王芳" : ""},
                                 {"salesmanCode1", roll % 6 == 0 ? "G01" : ""},
                                 {"serialNum", std::to_string(d + 1)},
                                 {"orderChannel", "门店"},
                                 {"remark", nullptr},
                                 {"uploadDataTime", time},
                                 {"mealNo", ""},
                                 {"unTaxCostAmt", cost * 100 / 113 / 100.0},
                                 {"unTaxSalesAmt", untaxed / 100.0},
                                 {"taxAmt", (sales - untaxed) / 100.0},
                                 {"id", document_id}});
  }
  return day;
}

// Copies the template store's days to every day of 2024-01-01 .. 2024-12-30 of one store: the
// date in the day, the time and the sales number, the store in the ids.
void copy_template(store::DatabaseManager& database, const std::string& table, const std::vector<RecordColumn>& columns,
                   const std::string& store) {
  // The two lists grow side by side and must keep the same column order, since the INSERT matches
  // them by position. The first four names have their values written out in the SELECT, so values
  // starts empty and each entry brings its own leading comma.
  std::string names = "id, store_id, store_name, download_date", values;
  for (const auto& column : columns) {
    names += std::string(", ") + column.column;
    const std::string name = column.column;
    if (name == "sales_time" || name == "upload_data_time") {
      // substr counts from 1, so position 11 is the space after the date: the time part of
      // 2000-01-01 08:05:00 is kept and the new day put before it.
      values += ", days.day || substr(t." + name + ", 11)";
    } else if (name == "sales_no") {
      // XS100000 becomes XS20240101100000 on the first day. The store is not part of it, so the
      // same sales number occurs once in each store.
      values += ", 'XS' || replace(days.day, '-', '') || substr(t.sales_no, 3)";
    } else if (name == "sales_id" || name == "record_id") {
      // Both columns get the same prefix in both tables, so a line and a document that shared an
      // id in the template still share it in each copy.
      values += ", '" + store + "' || replace(days.day, '-', '') || t." + name;
    } else if (name == "handover_code") {
      // The old code is H, ten characters of date and a suffix such as -01. Position 12 is where
      // the suffix begins.
      values += ", 'H' || days.day || substr(t.handover_code, 12)";
    } else {
      // Everything else is copied as it is, payment text and amounts included, so the share of
      // documents that match the filter is the same in each store.
      values += ", t." + name;
    }
  }
  // The recursion counts n from 0 to 364, which is 365 days; as 2024 is a leap year it ends on
  // December 30. Day n takes template day n % 7 + 1, so n = 9 copies 2000-01-03. The table is read
  // and written by one statement, and the store_id condition limits the source to template rows.
  // The three parameters are the new store's id, its name and the template store, in that order.
  database.execute(
      "INSERT INTO " + table + " (" + names + ", download_flag) WITH RECURSIVE days(n, day) AS ("
      "SELECT 0, '2024-01-01' UNION ALL SELECT n + 1, date(day, '+1 day') FROM days WHERE n < 364) "
      "SELECT '" + store + "' || replace(days.day, '-', '') || t.id, ?, ?, days.day" + values +
      ", 'daily' FROM days JOIN " + table + " t ON t.store_id = ? AND t.download_date = "
      "'2000-01-0' || (days.n % " + std::to_string(kTemplateDays) + " + 1) ORDER BY days.n, t.rowid",
      {store, "门店" + store.substr(1), kTemplateStore});
}

// Runs in a fixed order: store the template days, copy them to all stores, then delete the
// template. Nothing is fetched through the client here; the two services are needed only for their
// tables().
void generate(const std::filesystem::path& file) {
  auto database = reports::open_report_database(file);
  // A negative cache_size is counted in KiB, so this is 512 MiB. The setting belongs to this
  // connection and is not kept in the file, so the one main opens for measuring does not inherit
  // it.
  database->execute("PRAGMA cache_size = -524288");  // generating only: the indexes stay in memory
  api::ApiClient client;
  SalesListDataService list(client, *database);
  SalesDetailDataService detail(client, *database);
  // The fixed seed makes a regenerated file hold the same data. One generator runs through all
  // seven days, so the days differ from each other.
  std::mt19937 random(7);
  for (int d = 0; d < kTemplateDays; ++d) {
    const GeneratedDay day = day_records(template_date(d), kDocumentsPerDay, random);
    list.tables().upsert_sales_list_daily_records(kTemplateStore, "模板门店", template_date(d), day.documents);
    detail.tables().upsert_sales_detail_daily_records(kTemplateStore, "模板门店", template_date(d), day.lines);
  }
  for (int s = 0; s < kStores; ++s) {
    // One transaction per store commits its 109,500 documents and 401,500 lines together, instead
    // of each INSERT committing by itself.
    database->transaction([&] {
      copy_template(*database, "sales_list", sales_list_record_columns(), store_id(s));
      copy_template(*database, "sales_order_detail", sales_detail_record_columns(), store_id(s));
    });
  }
  // Only possible after the last store, since each copy reads these rows. Left in place, they
  // would add 2,100 documents and 7,700 lines to the counts main prints.
  database->execute("DELETE FROM sales_list WHERE store_id = ?", {kTemplateStore});
  database->execute("DELETE FROM sales_order_detail WHERE store_id = ?", {kTemplateStore});
}

// This process's peak resident memory in KiB (VmHWM).
long own_peak_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // Skips the six characters of the label; atol passes over the blanks before the number and
    // stops at the unit behind it.
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  // Reached when the status file cannot be read or has no such line, as on systems without Linux's
  // /proc.
  return -1;
}

// The peak resident memory (KiB) of this program run with `--only mode` on the file, in a
// process of its own (which prints it).
long peak_kib_of(const std::filesystem::path& file, const char* mode) {
  // Asks the kernel for the running program's path, so the child is the same binary whatever the
  // working directory or argv[0].
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string command = "'" + self + "' '" + file.string() + "' --only " + mode;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  long peak = -1;
  // The child's output has to begin with this very text. Anything printed before it makes the
  // match fail and the result -1.
  if (std::fscanf(pipe, "peak_kib=%ld", &peak) != 1) peak = -1;
  // pclose also waits for the child. A non-zero exit, which main uses for an empty report,
  // discards the number that was read.
  return pclose(pipe) == 0 ? peak : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::BenchFile bench_file(argc, argv, "orders_bench.sqlite");
  const std::filesystem::path& file = bench_file.path();
  // argc is tested first, so argv[2] and argv[3] are read only when present. Any mode other than
  // open or lines falls through to the full benchmark.
  const std::string only = argc > 3 && std::strcmp(argv[2], "--only") == 0 ? argv[3] : "";
  // A file that already exists is reused, so the costly generation is paid once. The measurements
  // below run on a new connection in either case.
  if (bench_file.fresh()) {
    const auto start = Clock::now();
    generate(file);
    std::printf("generated %d stores x 365 days x %d documents in %.0f ms\n", kStores, kDocumentsPerDay,
                millis_since(start));
  }
  auto database = reports::open_report_database(file);
  api::ApiClient client;
  SalesListDataService list(client, *database);
  SalesDetailDataService detail(client, *database);
  const bench::GeneratedStores stores = bench::generated_stores(kStores);
  const std::vector<std::string>& ids = stores.ids;
  // Must come before the other output of a run on an existing file, because peak_kib_of reads the
  // first thing printed.
  if (only == "open" || only == "lines") {
    // In open mode the && stops before the query, so only opening is measured. The rows are
    // already freed when the peak is read, which does no harm: VmHWM is a high-water mark and does
    // not fall.
    const bool empty = only == "lines" && detail.get_sales_detail_data("2024-06-01", "2024-06-30", ids).empty();
    std::printf("peak_kib=%ld\n", own_peak_kib());
    return empty ? 1 : 0;
  }
  std::printf("documents: %lld, lines: %lld\n", database->query_value("SELECT COUNT(*) FROM sales_list").as_integer(),
              database->query_value("SELECT COUNT(*) FROM sales_order_detail").as_integer());

  // 1. One page of documents paid with the filter's text, with the total row.
  {
    // This condition is shared by all statements of the section, so they select the same
    // documents. Dates compare correctly as text because they are written year first.
    const std::string where = " FROM sales_list WHERE store_id IN (" + stores.sql_list +
                              ") AND download_date BETWEEN '2024-01-01' AND '2024-12-30' AND pay_info LIKE '" +
                              reports::contains_pattern(kPayFilter) + "' ESCAPE '\\'";
    std::string sums, exact_sums;
    // Both lists come from the same headings, so both sides total the same columns. Only the
    // function differs, and the ratio therefore includes the price of exact addition.
    for (const auto& [heading, column] : sales_list_total_headings()) {
      sums += ", SUM(" + column + ")";
      exact_sums += ", decimal_sum(" + column + ")";
    }
    const std::string total_sql = "SELECT COUNT(*) AS total" + sums + where + ";\n";
    // All stores hold copies with equal times and sales numbers, so the id is needed to settle the
    // order. The first page is in fact the copies of one document, one from each of the 20 stores.
    const std::string page_select = "SELECT *" + where + " ORDER BY sales_time DESC, sales_no DESC, id DESC LIMIT 20 OFFSET 0";
    const std::string page_sql = page_select + ";\n";
    SalesListFilters filters;
    filters.pay_name = kPayFilter;
    long long matching = 0;
    // Page 1 of size 20 in the call corresponds to LIMIT 20 OFFSET 0 in the shell's statement;
    // change them together.
    const VersusShell both = versus_shell(file, "orders_page_and_total.sql", total_sql + page_sql, [&] {
      matching = list.get_sales_list_data("2024-01-01", "2024-12-30", "", filters, 1, 20, ids).total;
    });
    std::printf("year, %d stores, order list paid by %s: get_sales_list_data %.0f ms (%lld documents match)  "
                "sqlite3 shell (total row + page) %.0f ms  ratio %.2f\n",
                kStores, kPayFilter, both.report, matching, both.shell, both.report / both.shell);
    const VersusShell total = versus_shell(file, "orders_total.sql", total_sql, [&] {
      database->query_one("SELECT COUNT(*) AS total" + exact_sums + where);  // as the list counts
    });
    std::printf("  the total row alone: count + 20 exact sums %.0f ms  sqlite3 shell (SUM) %.0f ms  ratio %.2f\n",
                total.report, total.shell, total.report / total.shell);
    // Runs the shell's page statement directly, without the count and totals that
    // get_sales_list_data is timed with above.
    const VersusShell page = versus_shell(file, "orders_page.sql", page_sql, [&] { database->query(page_select); });
    std::printf("  the page alone: %.0f ms  sqlite3 shell %.0f ms  ratio %.2f\n", page.report, page.shell,
                page.report / page.shell);
  }

  // 2. June's order lines of all stores as report rows.
  {
    // Covers 30 days of 1,100 lines in 20 stores, which is 660,000 rows.
    const std::string sql = "SELECT * FROM sales_order_detail WHERE store_id IN (" + stores.sql_list +
                            ") AND download_date BETWEEN '2024-06-01' AND '2024-06-30' "
                            "ORDER BY sales_no DESC, sales_time DESC, item_code ASC, id ASC;\n";
    std::size_t rows = 0;
    const VersusShell month = versus_shell(file, "orders_lines_month.sql", sql, [&] {
      rows = detail.get_sales_detail_data("2024-06-01", "2024-06-30", ids).size();
    });
    // Separate processes are needed because this one's peak already contains the earlier
    // measurements.
    const long opened = peak_kib_of(file, "open"), with_lines = peak_kib_of(file, "lines");
    // Subtracting the peak of merely opening the file leaves the memory the rows cost: 1 GiB more
    // for 660,000 lines is about 1,627 bytes each. The test of rows avoids dividing by zero.
    std::printf("June, %d stores, order lines: get_sales_detail_data %.0f ms (%zu lines)  sqlite3 shell %.0f ms  "
                "ratio %.2f\n  peak memory: %ld MiB (opening the file alone: %ld MiB; %.0f bytes a line)\n",
                kStores, month.report, rows, month.shell, month.report / month.shell, with_lines / 1024, opened / 1024,
                rows ? (with_lines - opened) * 1024.0 / static_cast<double>(rows) : 0.0);
  }

  // 3. One day of 2,500 documents and their lines, each table in one transaction.
  std::mt19937 random(11);
  // The day after the generated year, so it meets no copied rows. 2,500 documents are 208 full
  // turns of kLinesPerDocument and four more, 208 * 44 + 14 = 9,166 lines.
  const GeneratedDay day = day_records("2024-12-31", 2500, random);
  double best_documents = 1e18, best_lines = 1e18;
  // Each run stores the same records, so the second and third meet ids that are already there. The
  // best time may come from either case.
  for (int run = 0; run < 3; ++run) {
    auto start = Clock::now();
    list.tables().upsert_sales_list_daily_records("S999", "基准门店", "2024-12-31", day.documents);
    best_documents = std::min(best_documents, millis_since(start));
    start = Clock::now();
    detail.tables().upsert_sales_detail_daily_records("S999", "基准门店", "2024-12-31", day.lines);
    best_lines = std::min(best_lines, millis_since(start));
  }
  std::printf("one day of 2500 documents stored in %.1f ms, their %zu lines in %.1f ms (best of 3)\n", best_documents,
              day.lines.size(), best_lines);
  // Takes the measured day out again, so that a later run on the same file starts from the same
  // row counts.
  database->execute("DELETE FROM sales_list WHERE store_id = 'S999'");
  database->execute("DELETE FROM sales_order_detail WHERE store_id = 'S999'");
  return 0;
}
