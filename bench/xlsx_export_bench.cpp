// Writes a workbook of ROWS rows (default 100000) of eight columns, six of them figures, and
// prints the best processor time of the whole export and of the copy that rewrites its sheet's number
// cells, with the peak memory before and after.
//
//   build/bin/xlsx_export_bench [ROWS]
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "store/xlsx_sheet_numbers.h"
#include "store/xlsx_writer.h"
#include "store/zip_archive.h"

namespace {

// Processor time: the work runs on one thread, and the machine may be busy with others.
double cpu_millis() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Keeps the smallest time, since disturbance from outside mostly adds to a run. The huge starting
// value gives way to the first measurement.
double best_of(int runs, const std::function<void()>& work) {
  double best = 1e18;
  for (int run = 0; run < runs; ++run) {
    const double start = cpu_millis();
    work();
    best = std::min(best, cpu_millis() - start);
  }
  return best;
}

// Linux reports ru_maxrss in kilobytes. It is a high-water mark that does not fall when memory is
// freed, so the growth between two readings is what the work added to the peak.
long peak_megabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tabrix::store;
  const int row_count = argc > 1 ? std::atoi(argv[1]) : 100000;
  const std::vector<std::string> headings = {"商品编号", "商品名称", "数量", "单价", "总金额", "成本", "毛利", "毛利率"};
  std::vector<ReportRow> rows;
  std::vector<SheetNumber> numbers;
  for (int i = 0; i < row_count; ++i) {
    // Keeps the cents at two digits, from 10 to 99: i = 5 gives 10 + 5 = 15, i = 42 stays 42, and
    // i = 105 gives 10 + 15 = 25.
    const std::string cents = std::to_string(i % 100 < 10 ? 10 + i % 90 : i % 100);
    rows.push_back({{"商品编号", "69" + std::to_string(10000000 + i)},
                    {"商品名称", "商品" + std::to_string(i)},
                    {"数量", std::to_string(i % 37 + 1)},
                    {"单价", std::to_string(i % 500) + "." + cents},
                    {"总金额", std::to_string(i * 7 % 100000) + "." + cents},
                    {"成本", std::to_string(i * 5 % 90000) + ".7"},
                    {"毛利", "-" + std::to_string(i % 300) + "." + cents},
                    {"毛利率", std::to_string(i % 100) + "." + cents + "%"}});
    // Columns count from 0, so starting at 2 passes over the item code and name, which are texts.
    for (std::uint32_t column = 2; column < headings.size(); ++column) {
      const XlsxCell cell = xlsx_cell(rows.back().get(headings[column]));
      // Rows count from 1 here: the first record's quantity is stored as row 1, column 2.
      numbers.push_back({static_cast<std::uint32_t>(i + 1), column, cell.value});
    }
  }
  const long before = peak_megabytes();
  const auto folder = std::filesystem::temp_directory_path() / "tabrix-xlsx-bench";
  std::filesystem::create_directories(folder);
  const auto path = folder / "out.xlsx";
  // This must come before the copy below, which reads the workbook that the last of these runs
  // leaves behind.
  const double whole = best_of(3, [&] { write_xlsx_file(path, headings, rows); });
  // Read before the copy is timed, so the copy's memory is not counted as the export's.
  const long after = peak_megabytes();
  const auto copy = folder / "copy.xlsx";
  const double rewrite = best_of(3, [&] {
    // A new rewriter for each run, so none carries on from where the previous copy ended. Only the
    // sheet's member passes through it, piece by piece, with a flag on the last one.
    SheetNumberRewriter rewriter(numbers);
    copy_zip_editing_member(path, copy, "xl/worksheets/sheet1.xml",
                            [&](std::string_view piece, bool last, std::string& out) { rewriter.feed(piece, last, out); });
  });
  std::printf("%d rows, %zu number cells, workbook %.1f MB\n", row_count, numbers.size(),
              static_cast<double>(std::filesystem::file_size(path)) / 1e6);
  std::printf("export %.0f ms CPU, of which the number rewrite %.0f ms (%.0f%%)\n", whole, rewrite, 100 * rewrite / whole);
  std::printf("peak memory %ld MB with the rows built, %ld MB after exporting\n", before, after);
  std::filesystem::remove_all(folder);
}
