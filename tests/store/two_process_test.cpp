// Another process (the AI bridge) reads the database file while this one writes.
#include <gtest/gtest.h>

#include <QProcess>
#include <cstdio>

#include "store/database_manager.h"
#include "temp_dir.h"
#include "test_paths.h"

namespace tabrix::store {
namespace {

TEST(TwoProcesses, ReaderIsNeverRefusedWhileThisProcessWrites) {
  testing::TempDir dir;
  const auto path = dir / "shared.sqlite";
  DatabaseManager writer(path, {{"rows", [](DatabaseManager& db) {
                                   db.execute_script("CREATE TABLE IF NOT EXISTS rows (n INTEGER, note TEXT)");
                                 }}});
  QProcess reader;
  // Standard error joins standard output, so the single readAll below carries both into the
  // failure messages.
  reader.setProcessChannelMode(QProcess::MergedChannels);
  reader.start(QString::fromStdString(tabrix::testing::built_program("store_db_reader")),
               {QString::fromStdString(path.string()), "3000"});
  ASSERT_TRUE(reader.waitForStarted());

  int transactions = 0;
  int write_errors = 0;
  while (reader.state() != QProcess::NotRunning && transactions < 100000) {
    try {
      // Every transaction replaces the 20 rows, so a reader must always see exactly 20.
      writer.transaction([&] {
        writer.execute("DELETE FROM rows");
        for (int i = 0; i < 20; ++i) writer.execute("INSERT INTO rows VALUES (?, ?)", {i, "a line of text"});
      });
      ++transactions;
    } catch (const DatabaseError&) {
      ++write_errors;
    }
    // No event loop runs here, so QProcess notices the reader's exit only inside a wait call.
    // Without this zero-length wait, state() would stay at Running and the loop would go on to its
    // cap.
    reader.waitForFinished(0);
  }
  // The reader is still running here only when the transaction cap ended the loop; it then gets up
  // to 60 seconds to finish.
  if (reader.state() != QProcess::NotRunning) {
    ASSERT_TRUE(reader.waitForFinished(60000));
  }
  const std::string output = reader.readAll().toStdString();
  EXPECT_EQ(reader.exitCode(), 0) << output;
  EXPECT_NE(output.find("errors=0"), std::string::npos) << output;
  EXPECT_EQ(write_errors, 0);
  // Guards against an empty success: a reader that ended before the first commit would have met no
  // writes at all.
  EXPECT_GT(transactions, 0);
  std::printf("writer transactions=%d, reader: %s", transactions, output.c_str());
}

}  // namespace
}  // namespace tabrix::store
