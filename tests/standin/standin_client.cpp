/*
 * Builds the query for one store and local day, and takes the records out of one answer, whether
 * they sit at its top level or under "data".
 */
#include "standin_client.h"

#include "standin/calendar.h"

namespace tabrix::standin::testing {

Params day_params(const std::string& store_id, const std::string& date, int page, int limit) {
  const auto start = *local_day_start_ms(date);
  // Ends one millisecond before the next local day, so neighbouring days don't overlap.
  const auto end = *local_day_start_ms(next_date(date)) - 1;
  return {{"page", std::to_string(page)},    {"limit", std::to_string(limit)}, {"storeId", store_id},
          {"startDate", std::to_string(start)}, {"endDate", std::to_string(end)}};
}

std::vector<Json> records_of(const Json& answer) {
  if (!answer.is_object()) return {};
  if (answer.contains("records") && answer["records"].is_array()) return answer["records"].get<std::vector<Json>>();
  if (answer.contains("data") && answer["data"].is_object() && answer["data"].contains("records"))
    return answer["data"]["records"].get<std::vector<Json>>();
  return {};
}

}  // namespace tabrix::standin::testing
