/*
 * Turns store lines and range totals into report rows. Each row starts with all ten headings set
 * to empty text and is then filled by heading, so a cell that gets no figure stays blank. The
 * total line is told from store lines only by its name.
 */
#include "reports/store_profit/store_profit_rows.h"

#include "store/number_format.h"

namespace tabrix::reports::store_profit {

namespace {

using store::Decimal;
using store::ReportRow;

constexpr int kPlaces = 2;  // this report always shows cents, whatever the chosen places

// The eight figures with their headings, in display order.
std::array<std::pair<const char*, const Decimal*>, 8> figures_of(const StoreProfitAmounts& amounts) {
  // The pointers lead into amounts, so the array may be used only while that object lives.
  return {{{"销售总金额", &amounts.sales_amt},
           {"销售总数量", &amounts.sales_qty},
           {"成本总金额", &amounts.cost_amt},
           {"毛利", &amounts.profit_amt},
           {"无税成本总金额", &amounts.un_tax_cost_amt},
           {"成本税额", &amounts.cost_tax_amt},
           {"无税销售总金额", &amounts.un_tax_sales_amt},
           {"销售税额", &amounts.sales_tax_amt}}};
}

ReportRow empty_row() {
  ReportRow row;
  for (const char* heading : kStoreProfitHeadings) row.set(heading, "");
  return row;
}

}  // namespace

std::vector<std::string> store_profit_headings() { return {kStoreProfitHeadings.begin(), kStoreProfitHeadings.end()}; }

std::string profit_rate_text(const Decimal& rate) {
  std::string text = store::_decimal_to_display(rate);
  // A rate of 25 without a decimal point becomes "25.0%"; 33.33 only gets the percent sign.
  if (text.find('.') == std::string::npos) text += ".0";
  return text + "%";
}

ReportRow store_line_row(const StoreProfitLine& line) {
  ReportRow row = empty_row();
  row.set("门店名称", line.store_name);
  for (const auto& [heading, value] : figures_of(line.amounts)) row.set(heading, store::_format_fixed(*value, kPlaces));
  row.set("毛利率", profit_rate_text(line.profit_rate));
  return row;
}

ReportRow total_line_row(const StoreProfitSummary& summary) {
  ReportRow row = empty_row();
  row.set("门店名称", kTotalLineName);
  // Without a summary only the name is set. The rate cell stays blank in either case, as it is not
  // among the eight figures.
  if (!summary) return row;
  for (const auto& [heading, value] : figures_of(*summary)) {
    // A zero is blank here, whereas store_line_row writes it as "0.00".
    row.set(heading, value->is_zero() ? "" : store::_format_fixed(*value, kPlaces));
  }
  return row;
}

bool is_total_line(const ReportRow& row) { return row.get("门店名称") == kTotalLineName; }

}  // namespace tabrix::reports::store_profit
