#pragma once
// The report rows of the sales order detail: one per item line, keyed by the Chinese headings.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "store/db_value.h"
#include "store/report_row.h"

namespace tabrix::reports::orders {

// "店铺名称", "销售单号", … "第三方编码", in display order (46 headings).
const std::vector<std::string>& sales_detail_headings();
// The eleven amounts the screen's total row sums, in display order.
const std::vector<std::string>& sales_detail_total_headings();

// The report rows of the stored lines of one query: texts as stored, numbers unformatted, the
// type code as its name, "是"/"否" for stock keeping. The columns are looked up once, not per
// cell, and the rows share one heading list.
class SalesDetailRowMaker {
 public:
  explicit SalesDetailRowMaker(const std::vector<std::string>& columns);
  store::ReportRow operator()(const store::DbRow& line);

 private:
  std::vector<std::size_t> positions_;  // per heading, the column's place (npos: absent)
  store::ReportRowMaker make_;
};

}  // namespace tabrix::reports::orders
