#pragma once
// The payment services logged in to an in-process stand-in service as the head store, and the
// figures expected from the stand-in's raw lines, computed here without the services' code.
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "../shared/report_test_fixture.h"
#include "api/api_client.h"
#include "payment_db_fixture.h"
#include "reports/payments/payment_flow_data_service.h"
#include "reports/payments/payment_statistics_data_service.h"
#include "standin/merchant.h"
#include "standin/standin_server.h"
#include "store/number_format.h"

namespace tabrix::reports::payments::testing {

// The raw lines a download keeps: the deposit line without a time and the "合计:" lines dropped.
inline std::vector<Json> kept_lines(const std::vector<Json>& raw) {
  std::vector<Json> kept;
  for (const auto& record : raw) {
    const Json created = record.value("createdTime", Json());
    // The type is tested first, because get<std::string>() throws on a value that is not a string.
    if (!created.is_string() || created.get<std::string>().empty() || created.get<std::string>() == "合计:") continue;
    kept.push_back(record);
  }
  return kept;
}

// A missing key and a null both give an empty text. Other values give their JSON text, so the
// number 1 becomes "1".
inline std::string field(const Json& record, const char* key) {
  const Json value = record.value(key, Json());
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  return value.dump();
}

struct ExpectedFigures {
  long long count = 0;
  store::Decimal pay_amt, pay_act_amt, fee;
};

class PaymentStandinTest : public PaymentDatabaseTest {
 protected:
  void SetUp() override {
    PaymentDatabaseTest::SetUp();
    // Port 0 asks for a free port. The server has to run before the client logs in, and a failed
    // ASSERT here keeps the test body from running.
    ASSERT_GT(standin_.start(0), 0);
    client_ = reports::testing::standin_client(standin_);
    flow_ = std::make_unique<PaymentFlowDataService>(*client_, *db_);
    // Fixes today at 2024-06-30, so the May 2024 days lie in the past whenever the tests run.
    flow_->set_today([] { return store::CalendarDate{std::chrono::year{2024}, std::chrono::month{6}, std::chrono::day{30}}; });
    statistics_ = std::make_unique<PaymentStatisticsDataService>(*db_, client_.get());
    stores_ = client_->fetch_store_list();
  }
  void TearDown() override {
    // Services go before the client they use, and the client before its server stops.
    statistics_.reset();
    flow_.reset();
    client_.reset();
    standin_.stop();
  }

  std::string store_id(std::size_t index) const { return stores_.at(index)["id"].get<std::string>(); }

  std::vector<Json> lines_of(const std::vector<std::string>& store_ids, const std::vector<std::string>& dates) {
    std::vector<Json> lines;
    for (const auto& id : store_ids) {
      for (const auto& date : dates) {
        for (auto& record : kept_lines(standin_.payment_flow_records(id, date))) {
          // Tags the line with the day it was asked for, which expected_statistics() uses as its
          // date.
          record["__date"] = date;
          lines.push_back(std::move(record));
        }
      }
    }
    return lines;
  }

  // The statistics of a grouping from raw lines: per store, day, till, cashier, type code and
  // payment method the type's name is the largest of its names; then summed by the grouping's
  // columns. Keys are the shown texts of the grouping's dimension columns after the store.
  static std::map<std::vector<std::string>, ExpectedFigures> expected_statistics(const std::vector<Json>& lines,
                                                                                 const std::string& group_by) {
    std::map<std::tuple<std::string, std::string, std::string, std::string, std::string, std::string>, std::string>
        names;
    for (const auto& r : lines) {
      auto& name = names[{field(r, "storeId"), r["__date"].get<std::string>(), field(r, "posid"), field(r, "cashierName"),
                          field(r, "salesType"), field(r, "payName")}];
      // This pass has to finish before the figures are added up, because the largest name may
      // stand on a later line. With 销售 and 销售单 under one code, the longer text compares greater
      // and is used for both.
      name = std::max(name, field(r, "salesTypeName"));
    }
    const auto unknown = [](const std::string& text) { return text.empty() ? std::string("未知") : text; };
    std::map<std::vector<std::string>, ExpectedFigures> out;
    for (const auto& r : lines) {
      const std::string date = r["__date"].get<std::string>();
      const std::string type_name = names[{field(r, "storeId"), date, field(r, "posid"), field(r, "cashierName"),
                                           field(r, "salesType"), field(r, "payName")}];
      // An unknown grouping matches none of the branches and would leave the store name alone as
      // the key.
      std::vector<std::string> key = {field(r, "storeName")};
      if (group_by == "pay_name") key.push_back(unknown(field(r, "payName")));
      // A line without a type name falls back to the code and then to 未知: no name and code 2 gives
      // "2".
      if (group_by == "sales_type") key = {key[0], date, type_name.empty() ? unknown(field(r, "salesType")) : type_name};
      if (group_by == "cashier_pay") key = {key[0], date, unknown(field(r, "cashierName")), unknown(field(r, "payName"))};
      if (group_by == "daily") key = {key[0], date};
      if (group_by == "daily_pay_name") key = {key[0], date, unknown(field(r, "payName"))};
      if (group_by == "posid") key = {key[0], date, unknown(field(r, "posid"))};
      // operator[] creates a zero entry the first time a key is seen.
      auto& figures = out[key];
      ++figures.count;
      figures.pay_amt += store::_to_decimal(r.value("payAmt", Json()));
      figures.pay_act_amt += store::_to_decimal(r.value("payActAmt", Json()));
      figures.fee += store::_to_decimal(r.value("processingFee", Json()));
    }
    return out;
  }

  standin::StandinServer standin_;
  std::unique_ptr<api::ApiClient> client_;
  std::unique_ptr<PaymentFlowDataService> flow_;
  std::unique_ptr<PaymentStatisticsDataService> statistics_;
  std::vector<api::StoreRecord> stores_;
};

// days(9, 10) gives 2024-05-09 and 2024-05-10; a first day after the last gives an empty list. The
// caller keeps the days within the month.
inline std::vector<std::string> days(int first, int last, const std::string& month = "2024-05") {
  std::vector<std::string> out;
  for (int day = first; day <= last; ++day) out.push_back(month + (day < 10 ? "-0" : "-") + std::to_string(day));
  return out;
}

}  // namespace tabrix::reports::payments::testing
