// Where one stock page's time goes: a page of 1,000 records as the stand-in writes it, read by
// the strict JSON check alone (without the record shapes), by the page check the export's
// request path runs (records counted), by the page reader the writing thread runs (records taken
// out too), and written as CSV lines; the UTF-8 check every read starts with, on its own.
//   build/bin/stock_page_bench [--runs N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/json_events.h"
#include "common/utf8.h"
#include "reports/stock_export/stock_endpoint.h"
#include "standin/calendar.h"
#include "standin/ledger_store.h"
#include "standin/standin_server.h"
#include "standin/stock_view.h"
#include "store/csv_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

// A handler that keeps nothing: what is left is the check itself.
struct NoHandler {
  int begin_object(std::size_t) { return 0; }
  void end_object(int, std::uint32_t, std::size_t) {}
  int begin_array(std::size_t) { return 0; }
  void end_array(int, std::uint32_t, std::size_t) {}
  void key(std::string_view, bool, std::size_t, std::size_t) {}
  void string(std::string_view, bool, std::size_t, std::size_t) {}
  void number(std::string_view, std::size_t) {}
  void literal(tabrix::JsonLiteral, std::size_t, std::size_t) {}
};

// The median time of one call of `work`, in microseconds.
double median_micros(int runs, const std::function<void()>& work) {
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    const auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tabrix;
  using namespace tabrix::reports::stock_export;
  int runs = 400;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--runs") runs = std::max(1, std::stoi(argv[i + 1]));
  }
  // One store of 5,000 stock items, as the export benchmark's stores: its second page.
  standin::MerchantShape shape;
  shape.stores = 1;
  shape.long_tail_items = 5000 - static_cast<int>(standin::Merchant(standin::kDefaultSeed, shape).core_items().size());
  standin::LedgerStore ledger(standin::kDefaultSeed, shape);
  const std::int64_t now = *standin::local_day_start_ms("2024-05-20") + 15LL * 3600 * 1000;
  const auto lines = standin::stock_lines(ledger, 0, now, true);
  const std::string body =
      standin::stock_page_text(ledger.merchant(), 0, lines, 2, 1000, standin::PagingStyle::PagesAndTotal);

  StockPage page;
  bool valid = true;
  const double check = median_micros(runs, [&] {
    NoHandler none;
    valid = read_json_events(body, none) && valid;
  });
  const double counted = median_micros(runs, [&] { valid = check_stock_answer(body, 2, 1000, page).kind == api::BodyKind::Accepted && valid; });
  const double read = median_micros(runs, [&] { valid = read_stock_answer(body, 2, 1000, page).kind == api::BodyKind::Accepted && valid; });

  const std::filesystem::path file = std::filesystem::temp_directory_path() / "stock_page_bench.csv";
  double write = 0;
  {
    store::CsvFileWriter writer(file, stock_headings(), store::CsvEncoding::Utf8WithBom);
    write = median_micros(runs, [&] {
      for (std::size_t r = 0; r < page.records.size(); ++r) writer.write_line(page.records[r]);
    });
  }  // dropped without commit: no file stays
  const double utf8 = median_micros(runs, [&] { valid = is_valid_utf8(body) && valid; });
  std::string copy;
  const double copied = median_micros(runs, [&] { copy.assign(body); });

  std::printf("stock page: %zu bytes, %zu records%s\n", body.size(), page.records.size(), valid ? "" : " (NOT READ)");
  std::printf("  copy of the body         %7.0f us\n", copied);
  std::printf("  UTF-8 check only         %7.0f us\n", utf8);
  std::printf("  strict check only        %7.0f us\n", check);
  std::printf("  check, records counted   %7.0f us\n", counted);
  std::printf("  check + records          %7.0f us\n", read);
  std::printf("  CSV lines written        %7.0f us\n", write);
  return valid ? 0 : 1;
}
