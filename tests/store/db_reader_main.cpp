// A second process for the two-process test: reads the report database while the
// test process writes it, and counts every read the engine refused.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "store/database_manager.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const int reads = std::atoi(argv[2]);
  int errors = 0;
  try {
    tabrix::store::DatabaseManager db(argv[1]);
    std::printf("opened\n");
    std::fflush(stdout);
    for (int i = 0; i < reads; ++i) {
      try {
        const auto count = db.query_value("SELECT count(*) FROM rows").as_integer();
        if (count != 20 && count != 0 && ++errors <= 3) std::printf("saw a half-written state: %lld rows\n", count);
      } catch (const tabrix::store::DatabaseError& error) {
        if (++errors <= 3) std::printf("read failed: %s\n", error.what());
      }
    }
  } catch (const std::exception& error) {
    std::printf("open failed: %s\n", error.what());
    return 1;
  }
  std::printf("reads=%d errors=%d\n", reads, errors);
  return errors == 0 ? 0 : 1;
}
