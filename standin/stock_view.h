#pragma once
// "/api/stockController/page": the current stock of one store, one record per item it keeps.
// The answer is written as text: the service's numbers come as integers, as decimals with
// many places, as "12.0" and as integers beyond what a double holds.
#include <cstdint>
#include <string>
#include <vector>

#include "standin/ledger_store.h"
#include "standin/paged_answer.h"

namespace tabrix::standin {

// One item of a store's stock list.
struct StockLine {
  int item = 0;  // index into Merchant::items()
  std::int64_t counted_milli = 0;
  std::int64_t qty_milli = 0;
};

// The store's stock at the instant in catalogue order: every stock item, or only those whose
// quantity is not zero.
std::vector<StockLine> stock_lines(LedgerStore& ledger, int store, std::int64_t instant_ms, bool with_zero);

// The answer to one page: the page's records numbered on from the previous pages, and after the
// last record of the last page the service's " 合计 " record.
std::string stock_page_text(const Merchant& merchant, int store, const std::vector<StockLine>& lines, int page,
                            int limit, PagingStyle style);

// Every record of every page (the " 合计 " record last) as one JSON array text.
std::string stock_records_text(const Merchant& merchant, int store, const std::vector<StockLine>& lines);

}  // namespace tabrix::standin
