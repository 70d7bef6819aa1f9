#pragma once
// One store's business of one calendar day: the single source every report
// endpoint answers from, so that the reports agree with each other.
#include <cstdint>
#include <string>
#include <vector>

#include "standin/merchant.h"

namespace tabrix::standin {

enum class DocKind { Sale, Return, Void };  // a return refunds; a void was cancelled at the till

struct SaleLine {
  int item = 0;                  // index into Merchant::items()
  std::int64_t qty_milli = 0;    // thousandths of a unit, always positive
  std::int64_t amount_cents = 0; // what the customer paid (refunded for a return)
  std::int64_t cost_cents = 0;
  bool gift = false;             // given away: amount 0
};

struct Payment {
  std::string method;
  std::int64_t amount_cents = 0;  // negative for refunds
};

struct SalesDocument {
  std::string number;
  std::int64_t time_ms = 0;
  DocKind kind = DocKind::Sale;
  std::string channel;  // "门店", "小程序", "外卖"
  std::string cashier;
  std::vector<SaleLine> lines;
  std::vector<Payment> payments;
};

struct GoodsLine {
  int item = 0;
  std::int64_t qty_milli = 0;
  std::int64_t cost_cents = 0;  // line cost at the purchase price
};

// A goods receipt from a vendor, or a return of goods to a vendor.
struct GoodsDocument {
  std::string number;
  std::int64_t time_ms = 0;
  std::string vendor_id, vendor_name;
  std::vector<GoodsLine> lines;
};

struct StoreDay {
  int store = 0;
  std::string date;  // YYYY-MM-DD
  bool open = false; // closed days hold nothing
  std::vector<SalesDocument> sales;
  std::vector<GoodsDocument> receipts;
  std::vector<GoodsDocument> vendor_returns;
};

// A store's stock of every catalogue item (indexed like Merchant::items()) at one instant. The
// store counts its shelves on the first morning of each month; from there the stock is carried
// day by day through every sale, customer return, goods receipt and return to a vendor.
struct StockSnapshot {
  std::string month_first_date;           // the day of the count
  std::vector<std::int64_t> counted_milli;  // found at the count
  std::vector<std::int64_t> qty_milli;      // at the instant

  // qty at the purchase price, in cents
  std::int64_t value_cents(const Merchant& merchant, int item) const;
};

// Whether the store keeps stock of the item (the open-price line of the till is no goods).
bool is_stock_item(const Item& item);

// What the store counted of an item on the first morning of a month (`month_first_day`: the
// day_number of YYYY-MM-01, taken once for all items of a snapshot). The everyday range is
// stocked well beyond a month's sales. Stores tagged "直营" keep some of the long tail, the
// others none of it, and every store takes in enough for each big day of the month.
std::int64_t counted_stock_milli(const Merchant& merchant, int store, int item, std::int64_t month_first_day,
                                 int big_days_in_month);

// Adds the day's documents up to and including the instant to the stock.
void apply_stock_movements(const StoreDay& day, std::int64_t until_ms, std::vector<std::int64_t>& qty_milli);

// Generates the day; `day_start_ms` is local midnight of `date`. A big day also sells the
// long tail of the catalogue (thousands of categories and items, so answers must page).
StoreDay generate_store_day(const Merchant& merchant, int store, const std::string& date, std::int64_t day_start_ms,
                            bool big_day);

}  // namespace tabrix::standin
