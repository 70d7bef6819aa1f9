#include "reports/payments/payment_statistics_data_service.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <variant>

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

// Where a dimension's text comes from in the query's rows, looked up once per query.
struct DimensionSource {
  std::size_t column;             // the column shown
  std::size_t fallback_column;    // "单据类型": the code, when the name is empty
  bool unknown_when_empty;        // empty shows as "未知"
  bool has_fallback = false;
};

std::size_t column_index(const std::vector<std::string>& columns, std::string_view name) {
  const auto found = std::find(columns.begin(), columns.end(), name);
  if (found == columns.end()) throw std::logic_error("statistics query without column " + std::string(name));
  return static_cast<std::size_t>(found - columns.begin());
}

DimensionSource dimension_source(const std::string& heading, const std::vector<std::string>& columns) {
  if (heading == "店铺名称") return {column_index(columns, "store_name"), 0, false};
  if (heading == "日期") return {column_index(columns, "download_date"), 0, false};
  if (heading == "支付方式") return {column_index(columns, "pay_name"), 0, true};
  if (heading == "收银员") return {column_index(columns, "cashier_name"), 0, true};
  if (heading == "收银终端") return {column_index(columns, "posid"), 0, true};
  // "单据类型": the name, else the code, else unknown.
  return {column_index(columns, "sales_type_name"), column_index(columns, "sales_type"), true, true};
}

// A value's text without copying it where the value is text (dimension columns hold texts
// or NULL); any other value is written out into `room`.
std::string_view text_of(const store::DbValue& value, std::string& room) {
  if (const auto* text = std::get_if<std::string>(&value.storage())) return *text;
  room = value.as_text();
  return room;
}

// Valid until the next row or the next call with the same room.
std::string_view dimension_text(const DimensionSource& source, const store::DbRow& row, std::string& room) {
  std::string_view text = text_of(row.at(source.column), room);
  if (text.empty() && source.has_fallback) text = text_of(row.at(source.fallback_column), room);
  return text.empty() && source.unknown_when_empty ? std::string_view("未知") : text;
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
  const std::vector<std::string> dimensions = dimension_headings(grouping);
  // The rows share one heading list: the dimensions, then the four figures.
  store::ReportRowMaker make(store::shared_headings(statistics_headings(grouping)));
  Decimal totals[4];
  std::vector<ReportRow> records;
  // Every row of one statement has the same columns: found once, at the first row.
  std::vector<DimensionSource> sources;
  std::size_t figure_columns[4];
  std::string room;
  store::NumberText number;
  for_each_payment_statistics_row(database_, single_store, start, end, store_ids, grouping, filters,
                                  [&](const store::DbRow& row) {
    if (sources.empty()) {
      for (const auto& heading : dimensions) sources.push_back(dimension_source(heading, row.columns()));
      for (int i = 0; i < 4; ++i) figure_columns[i] = column_index(row.columns(), kFigureColumns[i]);
    }
    for (const DimensionSource& source : sources) make.add(dimension_text(source, row, room));
    for (int i = 0; i < 4; ++i) {
      const Decimal figure = store::_to_decimal(row.at(figure_columns[i]));
      totals[i] += figure;
      make.add(number.format(figure, decimal_places));
    }
    records.push_back(make.take());
  });
  // The display order replaces the database's: store name, then the grouping's own columns,
  // as texts compared by character code (UTF-8 bytes keep that order), stable. The dimension
  // texts are each record's first fields, in that order. The database's order mostly is the
  // display order already; then there is nothing to move.
  const auto display_order = [&](const ReportRow& a, const ReportRow& b) {
    for (std::size_t d = 0; d < dimensions.size(); ++d) {
      const int order = a.text_at(d).compare(b.text_at(d));
      if (order != 0) return order < 0;
    }
    return false;
  };
  if (!std::is_sorted(records.begin(), records.end(), display_order)) {
    std::stable_sort(records.begin(), records.end(), display_order);
  }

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
