#pragma once
// A temporary report database with the store profit tables, and the store profit service
// logged in to an in-process stand-in service.
#include <chrono>

#include "../shared/report_test_fixture.h"
#include "reports/store_profit/store_profit_data_service.h"
#include "reports/store_profit/store_profit_schema.h"

namespace tabrix::reports::store_profit::testing {

inline std::vector<store::SchemaGroup> store_profit_groups() {
  return {{"store gross profit", create_store_profit_schema}};
}

inline store::CalendarDate day(int year, unsigned month, unsigned day_of_month) {
  return store::CalendarDate{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day_of_month}};
}

class StoreProfitDatabaseTest : public reports::testing::ReportDatabaseTest<store_profit_groups> {};
class StoreProfitStandinTest
    : public reports::testing::ReportStandinTest<StoreProfitDataService, store_profit_groups> {};

}  // namespace tabrix::reports::store_profit::testing
