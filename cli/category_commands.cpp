// `download category` and `report category`: the category sales report from scripts, with the
// same rows, order and total row as the screen's export.
#include <ostream>

#include "cli/command_table.h"
#include "cli/report_cli_support.h"
#include "common/log.h"
#include "reports/category/category_rows.h"
#include "reports/category/sales_data_service.h"
#include "reports/shared/record_fields.h"
#include "store/csv_writer.h"
#include "store/download_cycle.h"

namespace tabrix::cli {

namespace {

using reports::category::SalesDataService;

constexpr const char* kDownloadUsage =
    "用法: tabrix-cli download category --from YYYY-MM-DD --to YYYY-MM-DD [--stores all|ID,ID,…] [--force]";
constexpr const char* kReportUsage =
    "用法: tabrix-cli report category --from YYYY-MM-DD --to YYYY-MM-DD [--stores all|ID,…] [--decimals N] "
    "[--filter NAME] [--csv FILE | --json]";

std::optional<ParsedOptions> parse(std::vector<std::string> args, const std::vector<std::string>& known,
                                   std::ostream& err, const char* usage) {
  ParsedOptions options = parse_options(args, known);
  if (!options.error.empty() || !options.positional.empty()) {
    err << (options.error.empty() ? "多余的参数：" + options.positional.front() : options.error) << "\n" << usage << "\n";
    return std::nullopt;
  }
  return options;
}

}  // namespace

int download_category(CliSession& session, const std::vector<std::string>& raw_args) {
  auto& err = session.io().err;
  std::vector<std::string> args = raw_args;
  const bool force = take_flag(args, "--force");
  const auto options = parse(args, {"--from", "--to", "--stores"}, err, kDownloadUsage);
  if (!options) return kExitUsage;
  const auto range = read_report_range(*options, err);
  const auto stores = range ? read_store_option(*options, err) : std::nullopt;
  if (!range || !stores) return kExitUsage;

  if (!session.login_with_saved_credentials()) return kExitFailure;
  try {
    auto database = open_session_database(session);
    SalesDataService service(session.client(), *database);
    const auto store_list = stores_to_download(session.client(), *stores);
    const auto progress = progress_printer(session);
    if (force) {
      service.force_redownload_data(range->from, range->to, progress, store_list);
    } else {
      service.ensure_daily_data(range->from, range->to, progress, store_list);
    }
    finish_progress(session);
    session.io().out << (force ? "重新下载完成：" : "下载完成：") << range->from << " 至 " << range->to << "\n";
    return kExitOk;
  } catch (const api::ApiError& error) {
    finish_progress(session);
    err << (force ? "重新下载失败：" : "下载失败：") << error.what() << "\n";
  } catch (const std::exception& error) {
    finish_progress(session);
    err << "处理失败：" << error.what() << "\n";
  }
  return kExitFailure;
}

int report_category(CliSession& session, const std::vector<std::string>& raw_args) {
  auto& err = session.io().err;
  std::vector<std::string> args = raw_args;
  const bool json = take_flag(args, "--json");
  const auto options = parse(args, {"--from", "--to", "--stores", "--decimals", "--filter", "--csv"}, err, kReportUsage);
  if (!options) return kExitUsage;
  if (json && options->has("--csv")) {
    err << "--csv 与 --json 只能选一个。\n" << kReportUsage << "\n";
    return kExitUsage;
  }
  const auto range = read_report_range(*options, err);
  const auto stores = range ? read_store_option(*options, err) : std::nullopt;
  const auto places = stores ? read_decimal_places(*options, err) : std::nullopt;
  if (!range || !stores || !places) return kExitUsage;
  const std::string filter = reports::trimmed(options->value("--filter"));

  // Standard output carries the report; diagnostics go to standard error.
  set_log_output(stderr);
  // Named store ids need neither login nor network; "all" and the own store do.
  if ((!stores->given || stores->all) && !session.login_with_saved_credentials()) return kExitFailure;
  try {
    auto database = open_session_database(session);
    SalesDataService service(session.client(), *database);
    std::vector<api::StoreRecord> store_list;
    std::vector<std::string> store_ids = stores->ids;
    if (stores->all) {
      store_list = stores_to_download(session.client(), *stores);
      for (const auto& record : store_list) store_ids.push_back(store::store_record_text(record, "id"));
    } else {
      // Whole months save each store's summary under the name its downloads recorded.
      for (const auto& id : store_ids) {
        store_list.push_back(Json{{"id", id}, {"storeName", service.tables().known_store_name(id)}});
      }
    }
    const auto rows = reports::category::display_order(
        service.get_aggregated_data(range->from, range->to, store_ids, *places, store_list, filter));
    if (options->has("--csv")) {
      SalesDataService::export_to_csv(rows, options->value("--csv"));
      session.io().out << "导出成功：" << options->value("--csv") << "\n";
    } else {
      print_rows(session.io().out, reports::category::category_headings(), rows, json ? RowsFormat::Json : RowsFormat::Table);
    }
    return kExitOk;
  } catch (const store::CsvWriteError& error) {
    err << "导出失败：" << error.what() << "\n";
  } catch (const api::ApiError& error) {
    err << "处理失败：" << error.what() << "\n";
  } catch (const std::exception& error) {
    err << "处理失败：" << error.what() << "\n";
  }
  return kExitFailure;
}

}  // namespace tabrix::cli
