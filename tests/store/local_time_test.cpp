/*
 * Checks the bounds of a local day, strict date reading and the length of the current time's text.
 * Day bounds depend on the process time zone, so InZone sets TZ for a scope before local_day_range
 * is called.
 */
#include "store/local_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tabrix::store {
namespace {

// Runs the test body in a given time zone and restores the previous one.
class InZone {
 public:
  explicit InZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    setenv("TZ", zone, 1);
    // Makes the C library take up the changed TZ before the next conversion.
    tzset();
  }
  ~InZone() {
    if (previous_) setenv("TZ", previous_->c_str(), 1); else unsetenv("TZ");
    tzset();
  }

 private:
  // Empty when TZ was not set, so that the destructor unsets it again.
  std::optional<std::string> previous_;
};

TEST(LocalTime, DayRangesFollowTheWallClockAcrossDaylightSavingChanges) {
  InZone berlin("Europe/Berlin");
  const long long hour = 3600 * 1000;
  const struct {
    const char* date;
    long long hours;
  } cases[] = {{"2025-03-30", 23}, {"2025-10-26", 25}, {"2025-06-01", 24}, {"2024-02-29", 24}};
  for (const auto& c : cases) {
    const DayRange range = local_day_range(*parse_iso_date(c.date));
    // end_ms is the day's last millisecond, hence the + 1: 2025-03-30 lasts 23 * 3600000 =
    // 82800000 ms.
    EXPECT_EQ(range.end_ms + 1 - range.start_ms, c.hours * hour) << c.date;
    EXPECT_EQ(range.end_ms % 1000, 999) << c.date;
  }
  EXPECT_EQ(local_day_range(*parse_iso_date("2025-06-01")).start_ms, 1748728800000LL);  // 2025-05-31T22:00Z

  // Destroyed before berlin, so the zones are restored in reverse order.
  InZone shanghai("Asia/Shanghai");
  EXPECT_EQ(local_day_range(*parse_iso_date("2025-06-01")).start_ms, 1748707200000LL);  // 2025-05-31T16:00Z
}

TEST(LocalTime, DatesAreStrictYearMonthDay) {
  EXPECT_EQ(format_iso_date(next_day(*parse_iso_date("2024-12-31"))), "2025-01-01");
  EXPECT_EQ(format_iso_date(next_day(*parse_iso_date("2024-02-28"))), "2024-02-29");
  for (const char* bad : {"2025-02-29", "2025-13-01", "2025-6-01", "2025/06/01", "", "2025-06-01 "}) {
    EXPECT_FALSE(parse_iso_date(bad).has_value()) << bad;
  }
  EXPECT_EQ(local_iso_now().size(), 19u);
}

}  // namespace
}  // namespace tabrix::store
