#pragma once
// "/order/posSalespay/detailPage": the payment lines of a store's window, one per payment of
// every sale and return (voids have none).
#include <cstddef>
#include <string>
#include <vector>

#include "common/json.h"
#include "standin/ledger_store.h"

namespace tabrix::standin {

// How the service writes the lines of one day (all deterministic from the seed):
// - answer order newest first; a split payment gives two lines with one salesNo and createdTime;
// - some days carry lines without an id (key missing, null or empty): one line, or two;
// - some days start with a deposit line whose createdTime is empty;
// - on some days part of the sales (type "1") are named "销售单" instead of "销售";
// - some lines write their amounts as texts ("12.30"); a zero fee is null;
// - bank cards and stored value are named "银联_刷卡" and "会员储值%卡";
// - with bad_amount, one line's payActAmt is a text that is no number.
// How the service names a payment method of the ledger ("银行卡" is "银联_刷卡").
const char* service_pay_name(const std::string& ledger_method);

struct PaymentViewOptions {
  bool bad_amount = false;
};
std::vector<Json> payment_flow_records(const SalesWindow& window, const PaymentViewOptions& options = {});

// The request's filters (noOrCode, posId, payName, cashierName contained, salesType) applied:
// the positions of the records kept, in order.
struct PaymentFilters {
  std::string sales_no, pos_id, pay_name, cashier_name, sales_type;
};
std::vector<std::size_t> filter_payment_records(const std::vector<Json>& records, const PaymentFilters& filters);

// The service's "合计:" line closing each page, with the page's sums.
Json payment_page_summary_line(const std::vector<Json>& page_records);
// The envelope's `summary`: payAmt, payActAmt and processingFee summed over the kept records.
Json payment_summary(const std::vector<Json>& records, const std::vector<std::size_t>& kept);

}  // namespace tabrix::standin
