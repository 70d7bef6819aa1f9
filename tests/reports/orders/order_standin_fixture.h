#pragma once
// The sales order services on a temporary database, logged in to an in-process stand-in service
// as the head store, and the figures expected from the stand-in's raw records, computed here
// without the services' code.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../shared/report_test_fixture.h"
#include "api/api_client.h"
#include "reports/orders/sales_list_data_service.h"
#include "reports/orders/sales_order_schema.h"
#include "reports/shared/vendor_register.h"
#include "standin/merchant.h"
#include "standin/standin_server.h"
#include "store/database_manager.h"
#include "store/number_format.h"
#include "store/temp_dir.h"

namespace tabrix::reports::orders::testing {

inline std::vector<store::SchemaGroup> order_groups() {
  return {{"sales order detail", create_sales_detail_schema},
          {"sales order list", create_sales_list_schema},
          {"vendor register", create_vendor_schema}};
}

// A missing key and a null both give an empty text. Strings come back without quotes and anything
// else as its JSON text, so 3.5 gives "3.5" and true gives "true".
inline std::string field(const Json& record, const char* key) {
  const Json value = record.value(key, Json());
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  return value.dump();
}

// The payment text of a raw document: payInfo, else info.
inline std::string payment_text(const Json& record) {
  // An empty payInfo counts as missing, so info is used in that case too.
  const std::string pay_info = field(record, "payInfo");
  return pay_info.empty() ? field(record, "info") : pay_info;
}

inline std::vector<std::string> days(int first, int last, const std::string& month = "2024-05") {
  std::vector<std::string> out;
  for (int day = first; day <= last; ++day) out.push_back(month + (day < 10 ? "-0" : "-") + std::to_string(day));
  return out;
}

class OrderStandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = std::make_unique<store::DatabaseManager>(dir_ / "sales_data.sqlite", order_groups());
    ASSERT_GT(standin_.start(0), 0);
    client_ = reports::testing::standin_client(standin_);
    list_ = std::make_unique<SalesListDataService>(*client_, *db_);
    // The service gets a fixed date, so results do not change with the day on which the tests run.
    list_->set_today([] { return today(); });
    stores_ = client_->fetch_store_list();
  }
  // The list service goes first because it was built on the client, and the client goes before the
  // server it talks to.
  void TearDown() override {
    list_.reset();
    client_.reset();
    standin_.stop();
  }

  static store::CalendarDate today() {
    return store::CalendarDate{std::chrono::year{2024}, std::chrono::month{6}, std::chrono::day{30}};
  }
  // The index follows the order of the fetched store list, and one past its end throws.
  std::string store_id(std::size_t index) const { return stores_.at(index)["id"].get<std::string>(); }
  long long count(const std::string& sql, const std::vector<store::DbValue>& params = {}) {
    return db_->query_value(sql, params).as_integer();
  }

  // The raw documents of the stores and days, each tagged with its day.
  std::vector<Json> documents_of(const std::vector<std::string>& store_ids, const std::vector<std::string>& dates) {
    std::vector<Json> documents;
    for (const auto& id : store_ids) {
      for (const auto& date : dates) {
        for (auto& record : standin_.sales_document_records(id, date)) {
          // The tag is added here so that a test can still tell the day once all documents are in
          // one list, ordered by store and then by day.
          record["__date"] = date;
          documents.push_back(std::move(record));
        }
      }
    }
    return documents;
  }

  // Members are destroyed in reverse order, so the database is closed before the temporary folder
  // that holds its file is removed.
  tabrix::testing::TempDir dir_;
  std::unique_ptr<store::DatabaseManager> db_;
  standin::StandinServer standin_;
  std::unique_ptr<api::ApiClient> client_;
  std::unique_ptr<SalesListDataService> list_;
  std::vector<api::StoreRecord> stores_;
};

}  // namespace tabrix::reports::orders::testing
