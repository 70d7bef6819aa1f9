#pragma once
// A temporary report database holding the item sales and vendor groups.
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "reports/item_sales/item_sales_schema.h"
#include "reports/shared/vendor_register.h"
#include "store/database_manager.h"

namespace tabrix::reports::item_sales::testing {

inline std::filesystem::path fresh_temp_dir(const std::string& prefix) {
  std::random_device random;
  auto dir = std::filesystem::temp_directory_path() / (prefix + std::to_string(random()));
  std::filesystem::create_directories(dir);
  return dir;
}

inline std::vector<store::SchemaGroup> item_groups() {
  return {{"item sales", create_item_sales_schema}, {"vendor register", create_vendor_schema}};
}

class ItemDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fresh_temp_dir("tabrix-item-");
    db_ = std::make_unique<store::DatabaseManager>(path(), item_groups());
  }
  void TearDown() override {
    db_.reset();
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path path() const { return dir_ / "sales_data.sqlite"; }
  void reopen() {
    db_.reset();
    db_ = std::make_unique<store::DatabaseManager>(path(), item_groups());
  }

  std::filesystem::path dir_;
  std::unique_ptr<store::DatabaseManager> db_;
};

}  // namespace tabrix::reports::item_sales::testing
