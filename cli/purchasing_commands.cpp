// `download`/`report` of vendor purchases and the item flow, and `report reconcile`: the rows the
// screens' exports write (data rows numbered from 1, then the total row), and the two-section
// reconciliation.
#include <algorithm>
#include <map>
#include <memory>
#include <ostream>

#include "cli/command_table.h"
#include "cli/report_cli_support.h"
#include "reports/item_flow/item_flow_data_service.h"
#include "reports/item_flow/item_flow_rows.h"
#include "reports/item_flow/item_flow_schema.h"
#include "reports/shared/record_fields.h"
#include "reports/vendor_purchase/vendor_purchase_data_service.h"
#include "reports/vendor_purchase/vendor_purchase_rows.h"
#include "reports/vendor_purchase/vendor_purchase_schema.h"
#include "store/download_cycle.h"

namespace tabrix::cli {

namespace {

using reports::item_flow::ItemFlowDataService;
using reports::vendor_purchase::VendorPurchaseDataService;

// The value after --order-type in the raw arguments; empty when absent.
std::string raw_order_type(const std::vector<std::string>& args) {
  // Takes the first --order-type. When it is the last argument there is no value to read, and the
  // result is empty just as when the option is absent.
  const auto found = std::find(args.begin(), args.end(), "--order-type");
  return found == args.end() || found + 1 == args.end() ? std::string() : *(found + 1);
}

// The comparison is exact, so a value in another letter case is not accepted.
bool known_order_type(const std::string& value) {
  const auto& types = reports::item_flow::order_types();
  return std::any_of(types.begin(), types.end(), [&](const auto& type) { return value == type.value; });
}

// Checks --order-type before anything else runs; false (usage printed) when it is not one of the four.
bool order_type_ok(CliSession& session, const std::vector<std::string>& args, bool required, const CommandHelp& help) {
  // An optional type may be left out, and order_type_option then fills in CInReturn. When the type
  // is required, an empty value goes on to the list check and is refused there with the same
  // message as a misspelt one.
  const std::string value = raw_order_type(args);
  if (value.empty() && !required) return true;
  if (known_order_type(value)) return true;
  session.io().err << "--order-type 应为 CInReturn、CIn、CReturn 或 COut。\n" << usage_text(help) << "\n";
  return false;
}

// The default serves the item flow download and the reconciliation. `report item-flow` requires
// the option, so its check has already ended the command when the value is missing.
std::string order_type_option(const ParsedOptions& options) {
  const std::string value = options.value("--order-type");
  return value.empty() ? "CInReturn" : value;
}

// Named or listed stores, else the logged-in store (these reports cover every store without ids).
std::vector<std::string> report_store_ids(const QueryJob& job) {
  // For --stores all the ids are already filled in by run_report_query. The fallback is for a run
  // without the option, where the login has taken place and auth() has a store to give.
  if (!job.store_ids.empty()) return job.store_ids;
  return {job.client.auth().store_id};
}

// Both output formats go through `cells`, which turns each JSON row into text under the given
// headings. JSON output therefore carries the same texts as the table, not the raw numbers.
void print_reconcile(std::ostream& out, const reports::item_flow::ReconcileResult& result, RowsFormat format) {
  const auto cells = [](const std::vector<Json>& rows, const std::vector<std::string>& headings) {
    std::vector<store::ReportRow> out_rows;
    for (const auto& row : rows) {
      store::ReportRow cells_row;
      for (const auto& heading : headings) {
        // A key the row lacks becomes a JSON null here, so every row ends up with a cell for every
        // heading.
        cells_row.set(heading, reports::item_flow::reconcile_cell_text(row.value(heading, Json())));
      }
      out_rows.push_back(std::move(cells_row));
    }
    return out_rows;
  };
  const auto& day_headings = reports::item_flow::reconcile_day_headings();
  const auto& vendor_headings = reports::item_flow::reconcile_vendor_headings();
  // The two sections are put in one object, so that the output stays a single JSON document that a
  // script can parse in one go.
  if (format == RowsFormat::Json) {
    const auto objects = [](const std::vector<store::ReportRow>& rows) {
      Json array = Json::array();
      for (const auto& row : rows) {
        Json object = Json::object();
        for (const auto& [heading, text] : row) object[heading] = text;
        array.push_back(std::move(object));
      }
      return array;
    };
    const Json both = {{"days", objects(cells(result.rows, day_headings))},
                       {"vendors", objects(cells(result.vendor_rows, vendor_headings))}};
    out << both.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    return;
  }
  // The title is printed even for an empty section, followed by a "no differences" line instead of
  // bare headings, so a reader can tell a clean section from a missing one.
  const auto section = [&](const char* title, const std::vector<Json>& rows, const std::vector<std::string>& headings) {
    out << title << "\n";
    if (rows.empty()) {
      out << "无差异\n";
    } else {
      print_rows(out, headings, cells(rows, headings), RowsFormat::Table);
    }
  };
  section("【按天对账（店铺×日期）】", result.rows, day_headings);
  out << "\n";
  section("【按天对账（店铺×日期×供应商）】", result.vendor_rows, vendor_headings);
}

}  // namespace

// The same two-way choice as the other downloads. Range checks, login, messages and exit codes are
// left to run_report_download.
int download_vendor_purchase(CliSession& session, const std::vector<std::string>& args) {
  return run_report_download(session, args, kVendorPurchaseDownloadHelp, [](const DownloadJob& job) {
    VendorPurchaseDataService service(job.client, job.database);
    if (job.force) {
      service.force_redownload_data(job.range.from, job.range.to, job.progress, job.store_list);
    } else {
      service.ensure_daily_data(job.range.from, job.range.to, job.progress, job.store_list);
    }
  });
}

int report_vendor_purchase(CliSession& session, const std::vector<std::string>& args) {
  return run_report_query(
      session, args, {"--vendor"}, kVendorPurchaseReportHelp, reports::vendor_purchase::kMarkerTable, [](const QueryJob& job) {
        VendorPurchaseDataService service(job.client, job.database);
        // The ids are resolved first because the table is queried directly here, with an explicit
        // list of stores.
        const auto ids = report_store_ids(job);
        const auto vendor = filter_option(job.options, "--vendor");
        auto& tables = service.tables();
        auto grouped = tables.get_vendor_purchase_records_with_summary(job.range.from, job.range.to, ids, vendor);
        // The records are moved out while the summary is only read. They are separate members of
        // `grouped`, so the move does not disturb the summary. The last argument is the first row
        // number.
        QueryOutput output{reports::vendor_purchase::vendor_purchase_headings(),
                           reports::vendor_purchase::vendor_purchase_rows(std::move(grouped.records), grouped.summary,
                                                                          job.decimal_places, 1)};
        output.xlsx.sheet_name = "供应商进货汇总";
        // The total row is in the same list as the data rows, so a predicate is handed over to
        // tell it apart.
        output.xlsx.is_total = reports::vendor_purchase::is_vendor_purchase_total_row;
        return output;
      });
}

int download_item_flow(CliSession& session, const std::vector<std::string>& args) {
  // The order type is checked first, so a wrong one costs no login. False means the reason and the
  // usage are already printed, and only the exit code is left to return.
  if (!order_type_ok(session, args, false, kItemFlowDownloadHelp)) return kExitUsage;
  return run_report_download(
      session, args, kItemFlowDownloadHelp,
      [](const DownloadJob& job) {
        ItemFlowDataService service(job.client, job.database);
        // The default is applied again to the parsed options, because the check above does not
        // hand its value on.
        const std::string type = order_type_option(job.options);
        if (job.force) {
          service.force_redownload_data(job.range.from, job.range.to, type, job.progress, job.store_list);
        } else {
          service.ensure_daily_data(job.range.from, job.range.to, type, job.progress, job.store_list);
        }
      },
      {"--order-type"});
}

int report_item_flow(CliSession& session, const std::vector<std::string>& args) {
  // Here the type is required: leaving it out is a usage error instead of a silent CInReturn.
  if (!order_type_ok(session, args, true, kItemFlowReportHelp)) return kExitUsage;
  return run_report_query(session, args, {"--order-type", "--vendor", "--search"}, kItemFlowReportHelp,
                          reports::item_flow::kMarkerTable, [](const QueryJob& job) {
                            ItemFlowDataService service(job.client, job.database);
                            // One filter object serves both the records and the summary below.
                            // Building them separately would risk a total row that covers other
                            // stores, vendors or dates than the rows above it.
                            const reports::item_flow::FlowFilter filter{
                                job.range.from,
                                job.range.to,
                                order_type_option(job.options),
                                report_store_ids(job),
                                filter_option(job.options, "--vendor"),
                                filter_option(job.options, "--search")};
                            auto& tables = service.tables();
                            QueryOutput output{reports::item_flow::item_flow_headings(),
                                               reports::item_flow::item_flow_rows(tables.get_item_flow_records(filter),
                                                                                  tables.get_item_flow_summary(filter),
                                                                                  job.decimal_places, 1)};
                            output.xlsx.sheet_name = "商品货流统计";
                            output.xlsx.is_total = reports::item_flow::is_item_flow_total_row;
                            return output;
                          });
}

int report_reconcile(CliSession& session, const std::vector<std::string>& args) {
  if (!order_type_ok(session, args, false, kReconcileReportHelp)) return kExitUsage;
  // run_report_query accepts --xlsx for every report, so this command has to refuse it beforehand.
  // The result has two sections with different columns.
  if (std::find(args.begin(), args.end(), "--xlsx") != args.end()) {
    session.io().err << "对账结果请用 --csv 导出（两段式文件）或 --json 输出。\n" << usage_text(kReconcileReportHelp) << "\n";
    return kExitUsage;
  }
  // COut passes the check above as a known order type, but plain outbound orders have no
  // counterpart in the vendor purchases, so comparing them would only yield differences.
  if (raw_order_type(args) == "COut") {
    session.io().err << "普通出库单不在供应商进货汇总范围内，无法对账。\n";
    return kExitUsage;
  }
  return run_report_query(
      session, args, {"--order-type", "--vendor"}, kReconcileReportHelp, reports::item_flow::kMarkerTable,
      [](const QueryJob& job) {
        ItemFlowDataService service(job.client, job.database);
        const std::string type = order_type_option(job.options);
        // Names by store id for the result. The list is empty when --stores is absent, and the map
        // is then empty too. Records without an id are skipped, since they could not be looked up.
        std::map<std::string, std::string> names;
        for (const auto& store : job.store_list) {
          const std::string id = store::store_record_text(store, "id");
          if (!id.empty()) names[id] = store::store_record_text(store, "storeName");
        }
        // The result is shared because the two callbacks below outlive this lambda: they run after
        // it has returned, and a reference to a local would dangle by then.
        auto result = std::make_shared<reports::item_flow::ReconcileResult>(service.reconcile_with_vendor_purchase(
            job.range.from, job.range.to, type, report_store_ids(job), filter_option(job.options, "--vendor"), names,
            reports::item_flow::order_type_label(type)));
        QueryOutput output;
        // This output carries no headings or rows of its own. The two callbacks take the place of
        // the usual single-table writing, as one table cannot hold both sections.
        output.write_csv = [result](const std::filesystem::path& path) {
          reports::item_flow::write_reconcile_csv(result->rows, result->vendor_rows, path);
        };
        output.print = [result](std::ostream& out, RowsFormat format) { print_reconcile(out, *result, format); };
        return output;
      });
}

}  // namespace tabrix::cli
