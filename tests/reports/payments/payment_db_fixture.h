/*
 * Gives each test its own SQLite file in a temporary directory, opened with the payment flow and
 * payment statistics schemas, and a tables object on top of it. open() can be called again in a
 * test to reopen the same file.
 */
#pragma once
// A temporary report database holding the payment groups.
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "reports/payments/payment_flow_tables.h"
#include "reports/payments/payment_schema.h"
#include "store/database_manager.h"
#include "store/temp_dir.h"

namespace tabrix::reports::payments::testing {

inline std::vector<store::SchemaGroup> payment_groups() {
  return {{"payment flow", create_payment_flow_schema}, {"payment statistics", create_payment_statistics_schema}};
}

class PaymentDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override { open(); }
  void open() {
    // The tables object was built on the database, so it goes first, and the old database is
    // released before its file is opened again.
    tables_.reset();
    db_.reset();
    db_ = std::make_unique<store::DatabaseManager>(path(), payment_groups());
    tables_ = std::make_unique<PaymentFlowTables>(*db_);
  }
  std::filesystem::path path() const { return dir_ / "sales_data.sqlite"; }
  long long count(const std::string& sql, const std::vector<store::DbValue>& params = {}) {
    return db_->query_value(sql, params).as_integer();
  }

  // Declared first and so destroyed last, after the database inside it is closed.
  tabrix::testing::TempDir dir_;
  std::unique_ptr<store::DatabaseManager> db_;
  std::unique_ptr<PaymentFlowTables> tables_;
};

}  // namespace tabrix::reports::payments::testing
