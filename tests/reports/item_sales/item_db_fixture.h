#pragma once
// A temporary report database holding the item sales and vendor groups.
#include "../shared/report_test_fixture.h"
#include "reports/item_sales/item_sales_schema.h"
#include "reports/shared/vendor_register.h"

namespace tabrix::reports::item_sales::testing {

inline std::vector<store::SchemaGroup> item_groups() {
  return {{"item sales", create_item_sales_schema}, {"vendor register", create_vendor_schema}};
}

class ItemDatabaseTest : public reports::testing::ReportDatabaseTest<item_groups> {};

}  // namespace tabrix::reports::item_sales::testing
