// Cloud answers as every endpoint reads them: the first byte picks the endpoint, the rest are the
// bodies of its successive requests (cut at NUL bytes). The records it accepts then go through
// the readers that turn their fields (numbers often sent as texts) into stored values.
#include <cstdint>
#include <string_view>

#include "common/json_events.h"
#include "common/utf8.h"
#include "fuzz_support.h"
#include "reports/category/category_endpoint.h"
#include "reports/item_flow/item_flow_endpoint.h"
#include "reports/item_profit/item_profit_endpoint.h"
#include "reports/item_sales/item_record.h"
#include "reports/item_sales/item_sales_endpoint.h"
#include "reports/orders/sales_order_columns.h"
#include "reports/orders/sales_order_endpoints.h"
#include "reports/orders/sales_record_values.h"
#include "reports/payments/payment_flow_endpoint.h"
#include "reports/shared/record_fields.h"
#include "reports/stock_export/stock_endpoint.h"
#include "reports/stock_export/stock_export.h"
#include "reports/store_profit/store_profit_endpoint.h"
#include "reports/vendor_purchase/vendor_purchase_endpoint.h"
#include "store/number_format.h"

using namespace tabrix;

namespace {

constexpr long long kDayStart = 1717171200000LL;
constexpr long long kDayEnd = kDayStart + 86399999LL;

// Every field of a record through the generic readers, as the tables store them.
void read_fields(const Json& record) {
  if (!record.is_object()) return;
  for (const auto& [key, value] : record.items()) {
    (void)reports::record_text(record, key);
    try {
      (void)reports::record_number(record, key);
      (void)reports::record_optional_number(record, key);
    } catch (const reports::BadNumberField&) {
    }
    (void)store::_format_number(value, 2);
  }
}

void read_records(const std::vector<Json>& records) {
  for (const Json& record : records) read_fields(record);
}

void read_order_records(const std::vector<Json>& records, const std::vector<reports::orders::RecordColumn>& columns) {
  for (const Json& record : records) {
    read_fields(record);
    for (const auto& column : columns) {
      try {
        (void)reports::orders::stored_value(record, column);
      } catch (const reports::BadNumberField&) {
      }
    }
  }
}

void read_endpoint(uint8_t which, api::ApiClient& client, std::string_view rest) {
  namespace r = reports;
  switch (which % 14) {
    case 0:
      read_records(r::category::fetch_sales_daily(client, kDayStart, kDayEnd, 3, 1));
      break;
    case 1:
      for (const Json& record : r::item_sales::fetch_item_sales_daily(client, kDayStart, kDayEnd, 3, 1)) {
        read_fields(record);
        try {
          (void)r::item_sales::item_row_from_record(record);
        } catch (const r::BadNumberField&) {
        }
      }
      break;
    case 2:
      read_records(r::item_profit::storable_profit_records(
          r::item_profit::fetch_profit_details(client, "2024-06-01", "2024-06-01", {"1001"}, 1, 3, 1)));
      break;
    case 3:
      read_records(r::store_profit::_fetch_all_store_profit_for_day(client, "2024-06-01", "1001", 3));
      break;
    case 4:
      read_order_records(r::orders::fetch_sales_list_daily(client, kDayStart, kDayEnd, "1001", 3, 1),
                         r::orders::sales_list_record_columns());
      break;
    case 5:
      read_order_records(r::orders::fetch_sales_detail_page(client, kDayStart, kDayEnd, "1001", {}, 1, 3, 1),
                         r::orders::sales_detail_record_columns());
      break;
    case 6:
      read_records(r::payments::fetch_payment_flow_daily(client, kDayStart, kDayEnd, "1001", 3, 1));
      break;
    case 7:
      read_records(r::payments::fetch_payment_flow_page(client, kDayStart, kDayEnd, "1001", {}, 1, 3, 1).records);
      break;
    case 8:
      read_records(r::vendor_purchase::fetch_vendor_purchase_day(client, "", kDayStart, kDayEnd, 3, 1));
      break;
    case 9:
      read_records(r::item_flow::fetch_item_flow_day(client, "", kDayStart, kDayEnd, "CInReturn", 3, 1));
      break;
    case 10: {
      // Page after page while the answers' page count says so, as the export reads a store.
      r::stock_export::StockExportOptions options;
      options.page_size = 3;
      (void)r::stock_export::fetch_store_stock(client, {"1001", "fuzz"}, options, [](const r::stock_export::StockRecords& records) {
        for (std::size_t i = 0; i < records.size(); ++i) {
          for (const std::string_view field : records[i]) (void)store::_format_number(std::string(field), 2);
        }
      });
      break;
    }
    case 11: {
      // The block-wise UTF-8 checks the JSON reader starts with must judge as the bytewise one.
      if (is_valid_utf8(rest) != utf8_detail::is_valid_utf8_bytewise(rest)) __builtin_trap();
#if TABRIX_HAS_SSE2
      if (utf8_detail::is_valid_utf8_sse2(rest) != utf8_detail::is_valid_utf8_bytewise(rest)) __builtin_trap();
#endif
      // The stock reader on its own, without the retry loop around it.
      r::stock_export::StockAnswer answer = r::stock_export::read_stock_answer(std::string(rest), 2, 3);
      // The check that decides the export's next request must judge as the reader and count
      // the records it keeps.
      r::stock_export::StockPage checked;
      if (r::stock_export::check_stock_answer(rest, 2, 3, checked).kind != answer.kind ||
          checked.record_count != answer.page.records.size()) {
        __builtin_trap();
      }
      // The number scan's block path must end every number where the bytewise scan ends it.
      for (std::size_t at = 0; at < rest.size(); ++at) {
        if (json_events_detail::scan_number(rest.data(), at, rest.size()) !=
            json_events_detail::scan_number_bytewise(rest.data(), at, rest.size())) {
          __builtin_trap();
        }
      }
      for (std::size_t i = 0; i < answer.page.records.size(); ++i) {
        for (const std::string_view field : answer.page.records[i]) (void)store::_format_number(std::string(field), 2);
      }
      break;
    }
    case 12:
      read_records(client.fetch_store_list("", "", "", "", "", 1, 3));
      break;
    case 13: {
      // One page of the list as the screen asks the service directly: page map and summary.
      const api::PageMap page = r::orders::fetch_sales_list_page(client, kDayStart, kDayEnd, "1001", {}, 2, 3, 1);
      read_order_records(page.records, r::orders::sales_list_record_columns());
      read_fields(page.summary);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence_log();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto client = fuzz::scripted_client(fuzz::split_at_nul(rest));
  try {
    read_endpoint(data[0], *client, rest);
  } catch (const api::ApiError&) {
    // A failed call is a fine outcome for a bad answer; a crash or a hang is not.
  } catch (const reports::BadNumberField&) {
  }
  return 0;
}
