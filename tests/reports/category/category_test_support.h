#pragma once
// A temporary report database holding the category tables, for the category tests.
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "reports/category/category_schema.h"
#include "store/database_manager.h"

namespace tabrix::reports::category::testing {

class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("tabrix-category-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::unique_ptr<store::DatabaseManager> open_category_database(const std::filesystem::path& file) {
  return std::make_unique<store::DatabaseManager>(
      file, std::vector<store::SchemaGroup>{{"category sales", create_category_schema}});
}

}  // namespace tabrix::reports::category::testing
