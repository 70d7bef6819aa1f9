/*
 * Converts one field of a service record into the database value that its column's kind asks for.
 */
#include "reports/orders/sales_record_values.h"

#include "reports/shared/record_fields.h"

namespace tabrix::reports::orders {

store::DbValue stored_value(const Json& record, const RecordColumn& column) {
  switch (column.kind) {
    case ColumnKind::Real:
      return store::DbValue(record_number(record, column.key));
    case ColumnKind::Integer:
      // The cast cuts toward zero: 2.9 becomes 2 and -2.9 becomes -2.
      return store::DbValue(static_cast<long long>(record_number(record, column.key)));
    case ColumnKind::Text:
      break;
  }
  return store::DbValue(record_text(record, column.key));
}

}  // namespace tabrix::reports::orders
