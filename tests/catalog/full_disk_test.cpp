// A download that runs out of disk space fails with a message saying so, marks nothing of the
// failing day, leaves the file consistent and readable, and works again once space is freed.
// Two ways to fill the disk: a small tmpfs (needs root; skipped otherwise) and the engine's
// page limit, which fails writes the same way without any privilege.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

#include "catalog/report_download.h"
#include "store/temp_dir.h"

namespace tabrix::reports {
namespace {

namespace fs = std::filesystem;
using testing::ReportDownload;

constexpr const char* kStoredDay = "2024-05-02";
constexpr const char* kBigDay = "2024-05-03";  // far more rows than the space left
constexpr const char* kMarkers = "sales_daily_downloads";
constexpr const char* kFullDiskText = "磁盘空间不足";

long long rows_of(store::DatabaseManager& db, const char* date) {
  return db.query_value("SELECT COUNT(*) FROM sales_category_daily WHERE download_date = ?", {date}).as_integer();
}

class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(standin_.start(), 0);
    standin_.ledger().set_big_days({kBigDay});
  }
  void TearDown() override { standin_.stop(); }

  // `fill` leaves the file's disk without room for the big day, `free` gives the room back.
  void expect_clean_failure_and_recovery(const fs::path& file, const std::function<void(store::DatabaseManager&)>& fill,
                                         const std::function<void(store::DatabaseManager&)>& free) {
    ReportDownload download(standin_, file, "销售分类统计");
    ASSERT_EQ(download.run(kStoredDay), "");
    const long long stored_rows = rows_of(download.database(), kStoredDay);
    ASSERT_GT(stored_rows, 0);

    fill(download.database());
    const std::string error = download.run(kBigDay);
    EXPECT_EQ(error.rfind(kFullDiskText, 0), 0u) << error;
    EXPECT_FALSE(download.marked(kMarkers, kBigDay));
    EXPECT_EQ(rows_of(download.database(), kBigDay), 0);
    {
      store::DatabaseManager reader(file);  // another connection reads the file as it is
      EXPECT_EQ(reader.query_value("PRAGMA integrity_check").as_text(), "ok");
      EXPECT_EQ(rows_of(reader, kStoredDay), stored_rows);
      EXPECT_EQ(rows_of(reader, kBigDay), 0);
    }

    free(download.database());
    EXPECT_EQ(download.run(kBigDay), "");
    EXPECT_TRUE(download.marked(kMarkers, kBigDay));
    EXPECT_GT(rows_of(download.database(), kBigDay), stored_rows);
    EXPECT_EQ(download.database().query_value("PRAGMA integrity_check").as_text(), "ok");
  }

  standin::StandinServer standin_;
  testing::TempDir folder_;
};

TEST_F(FullDisk, OnASmallFileSystem) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a size-limited tmpfs needs root";
  const fs::path mount_point = folder_ / "disk";
  fs::create_directories(mount_point);
  if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=2m") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  struct Unmount {
    const fs::path& point;
    ~Unmount() { ::umount2(point.c_str(), MNT_DETACH); }
  } unmount{mount_point};
  const fs::path filler = mount_point / "filler";
  expect_clean_failure_and_recovery(
      mount_point / "sales_data.sqlite",
      [&](store::DatabaseManager&) {
        // Everything the file system has left goes to another file.
        std::ofstream out(filler, std::ios::binary);
        const std::vector<char> block(4096, 'x');
        while (out.write(block.data(), block.size()) && out.flush()) {
        }
      },
      [&](store::DatabaseManager&) { fs::remove(filler); });
}

TEST_F(FullDisk, AtTheEnginesPageLimit) {
  expect_clean_failure_and_recovery(
      folder_ / "sales_data.sqlite",
      [](store::DatabaseManager& db) {
        const long long pages = db.query_value("PRAGMA page_count").as_integer();
        db.query_value("PRAGMA max_page_count = " + std::to_string(pages + 2));
      },
      [](store::DatabaseManager& db) { db.query_value("PRAGMA max_page_count = 1073741823"); });
}

}  // namespace
}  // namespace tabrix::reports
