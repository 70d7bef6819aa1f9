#pragma once
// Where a test finds the tree's fixture files and the programs built beside it. Both are
// looked up when the test runs, never compiled in: an absolute folder in a compile flag
// differs in every checkout, so the object could never come from the compiler cache there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tabrix::testing {

// The source tree, from TABRIX_SOURCE_DIR (ctest sets it for every test).
inline std::filesystem::path source_dir() {
  const char* dir = std::getenv("TABRIX_SOURCE_DIR");
  if (dir == nullptr || *dir == '\0') {
    ADD_FAILURE() << "TABRIX_SOURCE_DIR is not set: run the tests through ctest";
    return {};
  }
  return dir;
}

// A program of this build: every executable lands in one folder, the test's own.
inline std::string built_program(const char* name) {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  EXPECT_FALSE(error) << "cannot find the running test program: " << error.message();
  return (self.parent_path() / name).string();
}

}  // namespace tabrix::testing
