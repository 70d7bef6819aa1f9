/*
 * Drives DailyDownloadCycle with an in-memory session, a real marker table and lambdas that stand
 * for fetching and storing, and checks which store-days are fetched, marked and reported. A past
 * store-day with a marker is skipped; otherwise the session is brought to the store, the fetch
 * runs, its records go to the storing lambda and the day is marked. Today is fetched even when it
 * is marked. The fixture's fetch notes which store the session holds at that moment, so a missing
 * switch shows as a wrong key, and today is pinned to a fixed date.
 */
#include "store/download_cycle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "temp_dir.h"

namespace tabrix::store {
namespace {

using testing::TempDir;

// A stand-in for the API client's context: a head-store account that any thread may switch.
class FakeSession : public StoreSession {
 public:
  // Type "2" passes is_head_store() and may switch stores; type "1", set by become_branch, does
  // not.
  FakeSession() {
    context_.store_id = "HQ";
    context_.store_sys_code = "HQ-CODE";
    context_.store_name = "总店";
    context_.store_type = "2";
  }
  // Returns a copy made under the lock, so a caller never sees the id of one store with the code
  // or name of another while a second thread switches.
  api::AuthContext auth() const override {
    std::lock_guard guard(mutex_);
    if (!logged_in) throw api::ApiError("尚未登录，请先进行登录。");
    return context_;
  }
  // A refused switch throws before the counter and the fields are touched, so switches counts only
  // those that took effect.
  void switch_store(const std::string& id, const std::string& code, const std::string& name) override {
    std::lock_guard guard(mutex_);
    if (!context_.is_head_store()) throw api::ApiError("当前账号不是总店，无法切换店铺。");
    ++switches;
    context_.store_id = id;
    context_.store_sys_code = code;
    context_.store_name = name;
  }
  // This mutex is separate from mutex_, which guards the fields during a single call. It is for
  // callers that must keep the store unchanged over several calls, and being recursive it can be
  // taken again by the thread that holds it.
  std::recursive_mutex& store_session_mutex() override { return session_mutex_; }
  std::string current_store() const { return auth().store_id; }
  void become_branch(const std::string& id, const std::string& code) {
    std::lock_guard guard(mutex_);
    context_.store_type = "1";
    context_.store_id = id;
    context_.store_sys_code = code;
  }
  bool logged_in = true;
  int switches = 0;

 private:
  mutable std::mutex mutex_;
  api::AuthContext context_;
  std::recursive_mutex session_mutex_;
};

// The code is derived from the id, so store "B" has "B-CODE", the text that stands in for a
// missing name in the progress messages.
api::StoreRecord store(const std::string& id, const std::string& name) {
  return Json{{"id", id}, {"storeName", name}, {"storeSysCode", id + "-CODE"}};
}

// The order of the members matters: db needs dir, and markers needs db. Destruction runs the other
// way, so the database is closed before its folder goes.
struct Cycle : ::testing::Test {
  TempDir dir;
  DatabaseManager db{dir / "r.sqlite",
                     {{"test report", [](DatabaseManager& d) {
                         MarkerTable::create_standard(d, "test_downloads");
                         d.execute_script("CREATE TABLE IF NOT EXISTS test_rows (store_id TEXT, day TEXT, n INTEGER)");
                       }}}};
  MarkerTable markers{db, "test_downloads"};
  FakeSession session;
  std::vector<std::string> fetched;  // "store@date" in request order, store as the context held it
  std::vector<std::string> progress;
  std::string fail_at;               // "store@date" whose fetch fails
  std::function<void()> on_fetch;

  // Builds a new cycle on each call over the same database, markers and session, so calling it
  // twice acts like a second run that knows only what the first one left there.
  DailyDownloadCycle cycle(const std::string& today = "2025-06-03") {
    DayDownload download{
        MarkerOperations::of(markers),
        [this](const DayRange& range, const std::string&) {
          // The key is taken before the hook runs, so a hook that switches the store does not
          // alter it. It is added to fetched only after the hook and the possible failure, so
          // inside the hook fetched.size() is the number of store-days fetched before this one.
          const std::string key = session.current_store() + "@" + date_of(range);
          if (on_fetch) on_fetch();
          if (key == fail_at) throw api::ApiError("获取数据失败: HTTP 500");
          fetched.push_back(key);
          return std::vector<Json>{Json{{"n", 1}}};
        },
        [this](const std::string& store_id, const std::string&, const std::string& date, const std::vector<Json>& records) {
          // Deleting and inserting in one transaction makes a repeated download replace the day's
          // rows instead of doubling them, and a failure keeps the old ones.
          db.transaction([&] {
            db.execute("DELETE FROM test_rows WHERE store_id = ? AND day = ?", {store_id, date});
            for (const auto& r : records) db.execute("INSERT INTO test_rows VALUES (?, ?, ?)", {store_id, date, r["n"].get<int>()});
          });
        },
        {}};
    DailyDownloadCycle result(session, std::move(download));
    // The lambda copies today because the cycle asks for it after this function has returned.
    result.set_today([today] { return *parse_iso_date(today); });
    return result;
  }
  // Finds the date of a range by trying each day from 2025-05-01 to 2025-07-31 until the start
  // times match. A day outside these months gives "?", so tests must stay within them.
  static std::string date_of(const DayRange& range) {
    for (auto day = *parse_iso_date("2025-05-01"); day <= *parse_iso_date("2025-07-31"); day = next_day(day)) {
      if (local_day_range(day).start_ms == range.start_ms) return format_iso_date(day);
    }
    return "?";
  }
  ProgressCallback collect() {
    return [this](const std::string& text) { progress.push_back(text); };
  }
  // The order comes from the query, by date and then store, and does not show in which order the
  // markers were set.
  std::vector<std::string> marked() {
    std::vector<std::string> keys;
    for (const auto& row : db.query("SELECT store_id, download_date FROM test_downloads ORDER BY download_date, store_id"))
      keys.push_back(row["store_id"].as_text() + "@" + row["download_date"].as_text());
    return keys;
  }
};

TEST_F(Cycle, StoreListWalksDaysThenStoresAndRestoresTheContext) {
  cycle().ensure_daily_data("2025-06-01", "2025-06-03", collect(), {store("A", "甲店"), store("B", "乙店")});
  EXPECT_EQ(fetched, (std::vector<std::string>{"A@2025-06-01", "B@2025-06-01", "A@2025-06-02", "B@2025-06-02",
                                               "A@2025-06-03", "B@2025-06-03"}));
  EXPECT_EQ(session.current_store(), "HQ");
  EXPECT_EQ(marked().size(), 6u);

  // Again: only today, once per store.
  fetched.clear();
  progress.clear();
  cycle().ensure_daily_data("2025-06-01", "2025-06-03", collect(), {store("A", "甲店"), store("B", "乙店")});
  // Today was marked by the first run too, yet it is fetched again, while the two past days rest
  // on their markers.
  EXPECT_EQ(fetched, (std::vector<std::string>{"A@2025-06-03", "B@2025-06-03"}));
  EXPECT_EQ(progress[0], "检查 2025-06-01 - 甲店 (1/2)...");
  EXPECT_EQ(progress[1], "2025-06-01 - 甲店 已缓存，跳过下载。");
  // Each store-day reports two texts, so two days with two stores fill indexes 0 to 7 and today
  // starts at 8.
  EXPECT_EQ(progress[8], "检查 2025-06-03 - 甲店 (1/2)...");
  EXPECT_EQ(progress[9], "当天重新下载 2025-06-03 - 甲店 (1/2)...");
}

TEST_F(Cycle, AStoreTheContextAlreadyHoldsNeedsNoSwitch) {
  // A branch account may not switch; its screen passes its own store as a one-store list.
  session.become_branch("A", "A-CODE");
  cycle().ensure_daily_data("2025-06-01", "2025-06-01", collect(), {store("A", "甲店")});
  EXPECT_EQ(fetched, (std::vector<std::string>{"A@2025-06-01"}));
  // Zero also covers the end of the cycle: putting the context back must not call switch_store
  // either, since it would throw for a branch account.
  EXPECT_EQ(session.switches, 0);
  EXPECT_EQ(progress[0], "检查 2025-06-01 - 甲店 (1/1)...");
  // Another store is still refused by the switch.
  EXPECT_THROW(cycle().ensure_daily_data("2025-06-01", "2025-06-01", {}, {store("B", "乙店")}), api::ApiError);
}

TEST_F(Cycle, OwnStoreProgressTexts) {
  // No rows are stored for this day; the marker alone makes it count as cached.
  markers.mark("HQ", "总店", "2025-06-02");
  cycle().ensure_daily_data("2025-06-01", "2025-06-03", collect());
  EXPECT_EQ(progress, (std::vector<std::string>{"检查 2025-06-01 数据...", "正在下载 2025-06-01 数据...",
                                                "检查 2025-06-02 数据...", "2025-06-02 已缓存，跳过下载。",
                                                "检查 2025-06-03 数据...", "当天重新下载 2025-06-03 数据..."}));
  EXPECT_EQ(fetched, (std::vector<std::string>{"HQ@2025-06-01", "HQ@2025-06-03"}));
}

TEST_F(Cycle, EntryWithoutIdIsSkippedButCounted) {
  cycle().ensure_daily_data("2025-06-01", "2025-06-01", collect(), {store("A", "甲店"), store("", "无编号"), store("C", "丙店")});
  // The entry without an id takes position 2 without any text of its own, so the next store is
  // shown as 3/3.
  EXPECT_EQ(progress, (std::vector<std::string>{"检查 2025-06-01 - 甲店 (1/3)...", "正在下载 2025-06-01 - 甲店 (1/3)...",
                                                "检查 2025-06-01 - 丙店 (3/3)...", "正在下载 2025-06-01 - 丙店 (3/3)..."}));
}

TEST_F(Cycle, AStoreWithoutANameIsShownByItsCodeAndStoredUnderItsOwnName) {
  cycle().ensure_daily_data("2025-06-01", "2025-06-01", collect(), {store("B", "")});
  EXPECT_EQ(progress, (std::vector<std::string>{"检查 2025-06-01 - B-CODE (1/1)...", "正在下载 2025-06-01 - B-CODE (1/1)..."}));
  EXPECT_EQ(db.query("SELECT store_name FROM test_downloads WHERE store_id = 'B'").front()["store_name"].as_text(), "");
}

TEST_F(Cycle, FirstFailingStoreDayEndsTheCycleWithoutItsMarker) {
  fail_at = "A@2025-06-02";
  EXPECT_THROW(cycle().ensure_daily_data("2025-06-01", "2025-06-03", {}, {store("A", "甲店"), store("B", "乙店")}),
               api::ApiError);
  // Days are the outer loop, so both stores of the first day were finished before A failed on the
  // second, and B never got its turn on that day.
  EXPECT_EQ(marked(), (std::vector<std::string>{"A@2025-06-01", "B@2025-06-01"}));
  // The context is put back even when the cycle ends with an exception.
  EXPECT_EQ(session.current_store(), "HQ");

  session.logged_in = false;
  EXPECT_THROW(cycle().ensure_daily_data("2025-06-01", "2025-06-01"), api::ApiError);
  cycle().ensure_daily_data("2025-06-02", "2025-06-01");  // start after end does nothing, not even read the context
}

TEST_F(Cycle, ForceRedownloadFetchesEveryStoreDayAgain) {
  const std::vector<api::StoreRecord> stores = {store("A", "甲店"), store("B", "乙店")};
  cycle().ensure_daily_data("2025-06-01", "2025-06-02", {}, stores);
  fetched.clear();
  // Both days lie before the pinned today and are marked, so a normal run would fetch nothing
  // here; forced, it fetches 2 stores * 2 days = 4.
  cycle().force_redownload_data("2025-06-01", "2025-06-02", {}, stores);
  EXPECT_EQ(fetched.size(), 4u);
  EXPECT_EQ(marked().size(), 4u);

  fetched.clear();
  // A list whose entries all lack an id is not the same as no list: it downloads nothing, whereas
  // leaving the list out means the session's own store.
  cycle().force_redownload_data("2025-06-01", "2025-06-02", {}, {store("", "x"), store("", "y")});
  EXPECT_TRUE(fetched.empty());
  EXPECT_EQ(marked().size(), 4u);

  cycle().force_redownload_data("2025-06-01", "2025-06-02");  // own store: nothing of A or B is cleared
  EXPECT_EQ(fetched, (std::vector<std::string>{"HQ@2025-06-01", "HQ@2025-06-02"}));
}

TEST_F(Cycle, DaysAfterTodayAreNeverFetchedNorMarked) {
  cycle("2025-06-02").ensure_daily_data("2025-06-01", "2025-06-30", collect(), {store("A", "甲店")});
  EXPECT_EQ(fetched, (std::vector<std::string>{"A@2025-06-01", "A@2025-06-02"}));
  EXPECT_EQ(marked(), (std::vector<std::string>{"A@2025-06-01", "A@2025-06-02"}));
  fetched.clear();
  // Here even the first day lies after today, so nothing is left of the range.
  cycle("2025-05-31").ensure_daily_data("2025-06-01", "2025-06-30");
  EXPECT_TRUE(fetched.empty());
}

TEST_F(Cycle, StopBetweenStoreDaysKeepsFinishedWorkAndReportsCancelled) {
  std::stop_source stop;
  on_fetch = [&] {
    if (fetched.size() == 2) stop.request_stop();  // during the third store-day
  };
  EXPECT_THROW(cycle().ensure_daily_data("2025-06-01", "2025-06-03", {}, {store("A", "甲店"), store("B", "乙店")},
                                         stop.get_token()),
               DownloadCancelled);
  // The stop came during the third fetch, but that store-day is still stored and marked; the
  // request takes effect before the fourth.
  EXPECT_EQ(marked(), (std::vector<std::string>{"A@2025-06-01", "B@2025-06-01", "A@2025-06-02"}));
  // Each fetch returns one record, so three rows mean three stored store-days.
  EXPECT_EQ(db.query_value("SELECT count(*) FROM test_rows").as_integer(), 3);
  EXPECT_EQ(session.current_store(), "HQ");
}

TEST_F(Cycle, CountsFollowEveryStoreDayBesideTheTexts) {
  // Day 1 of store A is cached; the entry without id counts in the positions, not in the store-days.
  markers.mark("A", "甲店", "2025-06-02");
  std::vector<DownloadProgress> seen;
  const ProgressCallback progress(
      [this](const std::string& text) { this->progress.push_back(text); },
      [&](const DownloadProgress& now) { seen.push_back(now); });
  cycle().ensure_daily_data("2025-06-02", "2025-06-03", progress, {store("A", "甲店"), store("", "无编号"), store("B", "乙店")});
  // One report comes before the first store-day, then one at the start and one at the end of each.
  // Two stores with an id over two days make 4 store-days, hence 1 + 2 * 4 = 9.
  ASSERT_EQ(seen.size(), 1u + 2 * 4);
  EXPECT_EQ(seen.front(), (DownloadProgress{0, 4, 0, 0, "", ""}));
  EXPECT_EQ(seen[1], (DownloadProgress{0, 4, 0, 0, "甲店", "2025-06-02"}));
  // The cached day raises the done count and the last count but not the third, which counts
  // downloads. The final report adds up the same way: 4 done = 3 downloaded + 1 cached.
  EXPECT_EQ(seen[2], (DownloadProgress{1, 4, 0, 1, "甲店", "2025-06-02"}));
  EXPECT_EQ(seen[3], (DownloadProgress{1, 4, 0, 1, "乙店", "2025-06-02"}));
  EXPECT_EQ(seen.back(), (DownloadProgress{4, 4, 3, 1, "乙店", "2025-06-03"}));
  EXPECT_EQ(this->progress.size(), 8u);  // the texts are unchanged

  seen.clear();
  cycle().ensure_daily_data("2025-06-01", "2025-06-03", progress);
  EXPECT_EQ(seen.back(), (DownloadProgress{3, 3, 3, 0, "总店", "2025-06-03"}));
}

TEST_F(Cycle, StopCheckOfTheProgressCallbackStopsBetweenStoreDaysWithTheCounts) {
  bool stop = false;
  // The flag is set anew on each fetch, and a third fetch would turn it back to false. The cycle
  // therefore has to ask between the second and the third store-day.
  on_fetch = [&] { stop = fetched.size() == 1; };  // during the second store-day
  const ProgressCallback progress([](const std::string&) {}, [](const DownloadProgress&) {}, [&] { return stop; });
  try {
    cycle().ensure_daily_data("2025-06-01", "2025-06-03", progress, {store("A", "甲店"), store("B", "乙店")});
    FAIL() << "not stopped";
  } catch (const DownloadCancelled& cancelled) {
    EXPECT_EQ(cancelled.progress().done, 2u);
    // The total covers the whole range, 2 stores * 3 days = 6, so 4 store-days remain in the text
    // below.
    EXPECT_EQ(cancelled.progress().total, 6u);
    EXPECT_EQ(stopped_text(cancelled.progress()), "已停止下载：已完成 2 / 6 店日，其余 4 店日未下载。");
  }
  EXPECT_EQ(marked(), (std::vector<std::string>{"A@2025-06-01", "B@2025-06-01"}));
  // A second run completes the range.
  stop = false;
  on_fetch = {};
  // The markers of the first day survived the stop, so this run has only the other four store-days
  // to fetch.
  cycle().ensure_daily_data("2025-06-01", "2025-06-03", {}, {store("A", "甲店"), store("B", "乙店")});
  EXPECT_EQ(marked().size(), 6u);
}

TEST(DownloadTimes, EstimateAndFormat) {
  using std::chrono::milliseconds;
  // With nothing done yet there is no pace to project, so there is no estimate.
  EXPECT_EQ(estimate_remaining(milliseconds(10'000), 0, 10), std::nullopt);
  // 4 of 10 took 10 s, or 2.5 s each, so the remaining 6 need 15 s.
  EXPECT_EQ(estimate_remaining(milliseconds(10'000), 4, 10), milliseconds(15'000));
  EXPECT_EQ(estimate_remaining(milliseconds(10'000), 10, 10), milliseconds(0));
  // 65.4 s loses its fraction and becomes 1 min 5 s. The hour appears only when there is one,
  // without a leading zero: 3725 s = 1 h 2 min 5 s.
  EXPECT_EQ(format_duration(milliseconds(65'400)), "01:05");
  EXPECT_EQ(format_duration(milliseconds(3'725'000)), "1:02:05");
}

TEST_F(Cycle, OwnStoreCycleFetchesForItsStoreEvenAfterSomeoneSwitchedTheContext) {
  on_fetch = [&] { session.switch_store("OTHER", "O", "别的店"); };  // a screen picks another store meanwhile
  cycle().ensure_daily_data("2025-06-01", "2025-06-02");
  // The first fetch leaves the session on OTHER, so the second key reads HQ only if the cycle
  // switches back before that day.
  EXPECT_EQ(fetched, (std::vector<std::string>{"HQ@2025-06-01", "HQ@2025-06-02"}));
}

TEST_F(Cycle, ConcurrentStoreListDownloadsNeverInterleave) {
  // Each fetch yields so that the other thread would switch the store meanwhile
  // if store-days were not exclusive; the store the fetch saw must be the one stored.
  std::atomic<int> mismatches{0};
  std::mutex fetched_mutex;
  // Each thread has its own cycle, but both share the session, the markers and the database, so
  // only the locking between the cycles keeps their store-days apart.
  auto run = [&](std::vector<api::StoreRecord> stores) {
    DayDownload download{
        MarkerOperations::of(markers),
        [&](const DayRange&, const std::string&) {
          const std::string before = session.current_store();
          for (int i = 0; i < 50; ++i) std::this_thread::yield();
          std::lock_guard guard(fetched_mutex);
          return std::vector<Json>{Json{{"store", before}}};
        },
        [&](const std::string& store_id, const std::string&, const std::string&, const std::vector<Json>& records) {
          // Compares the store the session held during the fetch with the one the records are
          // being saved for. The counter is atomic because both threads may raise it.
          if (records[0]["store"] != store_id) ++mismatches;
        },
        {}};
    DailyDownloadCycle cycle(session, std::move(download));
    cycle.set_today([] { return *parse_iso_date("2025-06-30"); });
    cycle.ensure_daily_data("2025-06-01", "2025-06-30", {}, stores);
  };
  std::thread first(run, std::vector<api::StoreRecord>{store("A", "甲"), store("B", "乙")});
  std::thread second(run, std::vector<api::StoreRecord>{store("C", "丙"), store("D", "丁")});
  first.join();
  second.join();
  EXPECT_EQ(mismatches.load(), 0);
  // This would be one of A to D if a cycle had taken a store selected by the other thread for the
  // one to return to.
  EXPECT_EQ(session.current_store(), "HQ");
  // Four stores over 30 days, each marked once: 4 * 30 = 120.
  EXPECT_EQ(marked().size(), 120u);
}

}  // namespace
}  // namespace tabrix::store
