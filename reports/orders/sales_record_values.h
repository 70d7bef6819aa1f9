#pragma once
// A service record's field as the sales order tables store it.
#include "common/json.h"
#include "reports/orders/sales_order_columns.h"
#include "store/db_value.h"

namespace tabrix::reports::orders {

// Text columns: the text, empty when absent or null. Real columns: the number (0 when absent,
// null or empty; numeric texts parsed; reports::BadNumberField otherwise). Integer columns: the
// number's whole part.
store::DbValue stored_value(const Json& record, const RecordColumn& column);

}  // namespace tabrix::reports::orders
