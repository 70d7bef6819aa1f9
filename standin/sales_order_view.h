#pragma once
// "/order/posSalesh/page" (one record per sales document) and "/order/posSalesdetail/page" (one
// record per item line of a document): two views of the same documents of a store's window.
#include <cstddef>
#include <string>
#include <vector>

#include "common/json.h"
#include "standin/ledger_store.h"

namespace tabrix::standin {

// How the service writes documents and lines (all deterministic from the seed):
// - answer order newest first; the lines of one document stay together;
// - some documents have no till number (posid missing or empty) and some no id (key missing,
//   null or empty); the lines of those documents have no id either;
// - the type of a sale is "S", on some documents "1" (credit repayment), an unknown code or
//   empty; returns are "R", voids "V";
// - the payment text names bank cards and stored value "银联_刷卡" and "会员储值%卡"; some
//   documents carry it as `info` instead of `payInfo`;
// - members' documents carry a card number (custCode), name, phone, balance and points;
// - some figures are texts ("12.30"); fees and some prices are null;
// - a few categories are sold under a second, older code with the same name;
// - with bad_amount, the first document's salesAmt and its first line's salesAmt are no number.
struct OrderViewOptions {
  bool bad_amount = false;
};
std::vector<Json> sales_document_records(const SalesWindow& window, const OrderViewOptions& options = {});
std::vector<Json> sales_line_records(const SalesWindow& window, const OrderViewOptions& options = {});

// The request's filters: salesNo and custNo whole values ("null" or empty: none), payName
// contained in the payment text. The positions of the records kept, in order.
struct DocumentFilters {
  std::string sales_no, cust_no, pay_name;
};
std::vector<std::size_t> filter_document_records(const std::vector<Json>& records, const DocumentFilters& filters);

// salesNo, itemCode, vendorName and cateCode whole values ("null" or empty: none).
struct LineFilters {
  std::string sales_no, item_code, vendor_name, cate_code;
};
std::vector<std::size_t> filter_line_records(const std::vector<Json>& records, const LineFilters& filters);

// The lines closing each page: posid "合计:" (documents), salesNo "合计:" (lines), with sums.
Json document_page_summary_line(const std::vector<Json>& page_records);
Json line_page_summary_line(const std::vector<Json>& page_records);

}  // namespace tabrix::standin
