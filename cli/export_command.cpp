// `export stock --stores all|ID,ID [--with-zero] --csv FILE`: the current stock of the stores in
// one UTF-8 CSV file, as the 下载报表 screen's stock card writes it. Without --stores the
// logged-in store. Ctrl-C stops after the page in flight and writes no file.
#include <ostream>

#include "cli/command_table.h"
#include "cli/report_cli_support.h"
#include "reports/stock_export/stock_export.h"
#include "store/download_cycle.h"

namespace tabrix::cli {
namespace {

std::vector<reports::stock_export::StoreToExport> chosen_stores(api::ApiClient& client, const StoreOption& option) {
  using reports::stock_export::stores_to_export;
  const api::AuthContext account = client.auth();
  if (!option.given) return stores_to_export(account, {}, false, {});
  // The head store's list, all of it or the named ids in their order (an unknown id is refused).
  const std::vector<api::StoreRecord> listed = stores_to_download(client, option);
  std::vector<std::string> ids;
  for (const auto& record : listed) ids.push_back(store::store_record_text(record, "id"));
  return stores_to_export(account, listed, false, ids);
}

int export_stock(CliSession& session, std::vector<std::string> args) {
  auto& err = session.io().err;
  auto& out = session.io().out;
  const bool with_zero = take_flag(args, "--with-zero");
  const auto parsed = parse_command(args, {"--stores", "--csv"}, err, kExportStockHelp);
  if (!parsed) return kExitUsage;
  const ParsedOptions& options = *parsed;
  if (options.value("--csv").empty()) {
    err << "请用 --csv 文件 指定导出文件。\n" << usage_text(kExportStockHelp) << "\n";
    return kExitUsage;
  }
  const auto store_option = read_store_option(options, err);
  if (!store_option) return kExitUsage;
  if (!session.login_with_saved_credentials()) return kExitFailure;

  const std::string file = options.value("--csv");
  try {
    const auto stores = chosen_stores(session.client(), *store_option);
    const InterruptGuard interrupt;
    reports::stock_export::StockExportOptions export_options;
    export_options.exclude_zero_stock = !with_zero;
    // One line per store and page, on a terminal too: the pages are few and each takes a while.
    export_options.progress = [&out](const std::string& text) { out << text << "\n" << std::flush; };
    export_options.stop_requested = [] { return InterruptGuard::interrupted(); };
    const auto result = reports::stock_export::export_stock_csv(session.client(), stores, file, export_options);
    if (result.stopped) {
      err << "已停止导出，未写入文件。\n";
      return kExitInterrupted;
    }
    const auto exported = result.stores - static_cast<int>(result.errors.size());
    out << "已合并导出 " << exported << " 个门店，共 " << result.lines_written << " 条记录。\n"
        << "已保存到：" << file << "\n";
    if (result.errors.empty()) return kExitOk;
    err << "失败门店：\n";
    for (const auto& error : result.errors) err << error << "\n";
    return kExitFailure;
  } catch (const std::exception& error) {
    // The store list refused, or the file could not be written (nothing of it is left).
    err << "导出失败：" << error.what() << "\n";
  }
  return kExitFailure;
}

}  // namespace

int run_export(CliSession& session, const std::vector<std::string>& args) {
  if (!args.empty() && args.front() == "stock") return export_stock(session, {args.begin() + 1, args.end()});
  session.io().err << (args.empty() ? std::string("请指定要导出的内容。") : "未知的导出内容：" + args.front()) << "\n"
                   << usage_text(kExportStockHelp) << "\n";
  return kExitUsage;
}

}  // namespace tabrix::cli
