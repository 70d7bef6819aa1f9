#include "reports/payments/payment_statistics_data_service.h"

#include <algorithm>

#include "api/api_client.h"
#include "common/log.h"
#include "store/csv_writer.h"
#include "store/number_format.h"

namespace tabrix::reports::payments {

namespace {

using store::Decimal;
using store::ReportRow;

const char* const kFigureHeadings[] = {"支付笔数", "付款金额", "实付金额", "手续费"};
const char* const kFigureColumns[] = {"pay_count", "total_pay_amt", "total_pay_act_amt", "total_processing_fee"};

std::vector<std::string> dimension_headings(StatisticsGrouping grouping) {
  switch (grouping) {
    case StatisticsGrouping::PayName:
      return {"店铺名称", "支付方式"};
    case StatisticsGrouping::SalesType:
      return {"店铺名称", "日期", "单据类型"};
    case StatisticsGrouping::CashierPay:
      return {"店铺名称", "日期", "收银员", "支付方式"};
    case StatisticsGrouping::Daily:
      return {"店铺名称", "日期"};
    case StatisticsGrouping::DailyPayName:
      return {"店铺名称", "日期", "支付方式"};
    case StatisticsGrouping::Posid:
      return {"店铺名称", "日期", "收银终端"};
  }
  return {};
}

std::string or_unknown(const std::string& text) { return text.empty() ? "未知" : text; }

std::string dimension_text(const std::string& heading, const store::DbRow& row) {
  if (heading == "店铺名称") return row["store_name"].as_text();
  if (heading == "日期") return row["download_date"].as_text();
  if (heading == "支付方式") return or_unknown(row["pay_name"].as_text());
  if (heading == "收银员") return or_unknown(row["cashier_name"].as_text());
  if (heading == "收银终端") return or_unknown(row["posid"].as_text());
  // "单据类型": the name, else the code, else unknown.
  const std::string name = row["sales_type_name"].as_text();
  return name.empty() ? or_unknown(row["sales_type"].as_text()) : name;
}

}  // namespace

const std::vector<std::string>& statistics_headings(StatisticsGrouping grouping) {
  static const std::vector<std::vector<std::string>> all = [] {
    std::vector<std::vector<std::string>> out;
    for (const auto& name : grouping_names()) {
      std::vector<std::string> headings = dimension_headings(*grouping_of(name));
      headings.insert(headings.end(), std::begin(kFigureHeadings), std::end(kFigureHeadings));
      out.push_back(std::move(headings));
    }
    return out;
  }();
  const auto& names = grouping_names();
  const auto at = std::find(names.begin(), names.end(), grouping_name(grouping)) - names.begin();
  return all[static_cast<std::size_t>(at)];
}

bool is_statistics_total_row(const ReportRow& row) { return row.get("店铺名称") == "合计"; }

PaymentStatisticsDataService::PaymentStatisticsDataService(store::DatabaseManager& database,
                                                           api::ApiClient* api_client)
    : database_(database), api_client_(api_client) {}

StatisticsResult PaymentStatisticsDataService::get_statistics_data(const std::string& start, const std::string& end,
                                                                   const std::vector<std::string>& store_ids,
                                                                   const std::string& group_by,
                                                                   const StatisticsFilters& filters,
                                                                   std::optional<int> decimal_places, int page,
                                                                   std::optional<int> limit) const {
  const StatisticsGrouping grouping = checked_grouping(group_by);
  std::string single_store;
  if (store_ids.empty() && api_client_ != nullptr) single_store = api_client_->auth().store_id;
  const auto rows =
      get_payment_statistics_daily(database_, single_store, start, end, store_ids, grouping, filters);

  const std::vector<std::string> dimensions = dimension_headings(grouping);
  Decimal totals[4];
  std::vector<ReportRow> records;
  records.reserve(rows.size());
  for (const auto& row : rows) {
    ReportRow record;
    for (const auto& heading : dimensions) record.set(heading, dimension_text(heading, row));
    for (int i = 0; i < 4; ++i) {
      const Decimal figure = store::_to_decimal(row[kFigureColumns[i]]);
      totals[i] += figure;
      record.set(kFigureHeadings[i], store::_format_number(figure, decimal_places));
    }
    records.push_back(std::move(record));
  }
  // The display order replaces the database's: store name, then the grouping's own columns,
  // as texts compared by character code (UTF-8 bytes keep that order), stable.
  std::stable_sort(records.begin(), records.end(), [&](const ReportRow& a, const ReportRow& b) {
    for (const auto& key : dimensions) {
      const int order = a.get(key).compare(b.get(key));
      if (order != 0) return order < 0;
    }
    return false;
  });

  std::optional<ReportRow> total_row;
  if (!records.empty()) {
    ReportRow row;
    for (const auto& heading : dimensions) row.set(heading, heading == "店铺名称" ? "合计" : "");
    for (int i = 0; i < 4; ++i) row.set(kFigureHeadings[i], store::_format_number(totals[i], decimal_places));
    total_row = std::move(row);
  }

  StatisticsResult result;
  result.total = static_cast<long long>(records.size());
  if (limit && *limit > 0) {
    const long long size = *limit;
    result.size = size;
    result.pages = std::max<long long>(1, (result.total + size - 1) / size);
    result.current = std::clamp<long long>(page, 1, result.pages);
    const long long first = (result.current - 1) * size;
    const long long last = std::min(result.total, first + size);
    result.records.assign(records.begin() + first, records.begin() + last);
    if (total_row && result.current == result.pages) result.records.push_back(std::move(*total_row));
  } else {
    result.size = result.total;
    result.records = std::move(records);
    if (total_row) result.records.push_back(std::move(*total_row));
  }
  log_line("[get_statistics_data] group_by=" + grouping_name(grouping) + " start=" + start + " end=" + end +
           " total=" + std::to_string(result.total));
  return result;
}

void PaymentStatisticsDataService::export_to_csv(const std::vector<ReportRow>& rows,
                                                 const std::filesystem::path& path) const {
  if (rows.empty()) return;
  store::write_csv_file(path, rows.front().headings(), rows, store::CsvEncoding::Gb18030);
}

}  // namespace tabrix::reports::payments
