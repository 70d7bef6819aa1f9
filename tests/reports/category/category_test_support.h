#pragma once
// A temporary report database holding the category tables, for the category tests.
#include <filesystem>
#include <memory>
#include <string>

#include "reports/category/category_schema.h"
#include "store/database_manager.h"
#include "store/temp_dir.h"

namespace tabrix::reports::category::testing {

inline std::unique_ptr<store::DatabaseManager> open_category_database(const std::filesystem::path& file) {
  return std::make_unique<store::DatabaseManager>(
      file, std::vector<store::SchemaGroup>{{"category sales", create_category_schema}});
}

}  // namespace tabrix::reports::category::testing
