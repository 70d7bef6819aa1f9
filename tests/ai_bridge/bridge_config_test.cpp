/*
 * Checks how a JSON settings file turns into a BridgeConfig, and how the arguments of a tool call
 * are split, clamped and validated. The settings tests write JSON into a temp folder of their own,
 * load it with that folder as the base, and compare the resulting fields, so no real settings are
 * touched. Bad settings must surface as ConfigError, bad dates as std::invalid_argument. The
 * argument tests call plain functions and need no files.
 */
#include <gtest/gtest.h>

#include "ai_bridge/bridge_config.h"
#include "ai_bridge/tool_args.h"
#include "store/temp_dir.h"

namespace tabrix::bridge {
namespace {
using testing::TempDir;

// Rewrites the same file on each call, so one TempDir serves many loads; a config returned earlier
// is a separate value and keeps its fields.
BridgeConfig load_text(const TempDir& dir, const std::string& json) {
  return load_config(dir.write("ai_bridge/bridge.config.json", json), dir.path());
}

TEST(BridgeConfig, EmptyObjectAndFalsyValuesGiveTheDefaults) {
  TempDir dir;
  // Missing, null, zero, empty and blank values all count as not set; the three spaces in
  // sqlitePath show that text is trimmed before that is decided.
  for (const char* json : {R"({})", R"({"host": "", "port": 0, "authCode": "", "maxRowsPerQuery": 0,
                                       "defaultStoreIds": null, "sqlitePath": "   "})",
                           R"({"port": "", "host": null, "maxRowsPerQuery": null})"}) {
    SCOPED_TRACE(json);
    BridgeConfig config = load_text(dir, json);
    EXPECT_EQ(config.host, "127.0.0.1");
    EXPECT_EQ(config.port, 17681);
    EXPECT_EQ(config.auth_code, "5170");
    EXPECT_TRUE(config.require_auth_header);
    EXPECT_EQ(config.sqlite_path, dir.path() / "sales_data.sqlite");
    EXPECT_EQ(config.max_rows, 200);
    EXPECT_TRUE(config.default_store_ids.empty());
  }
}

TEST(BridgeConfig, ReadsEverySetting) {
  TempDir dir;
  // The port is given as text and the code as a number, and both are converted. The relative path
  // is trimmed and joined to the base folder, and the blank store id is dropped.
  BridgeConfig config = load_text(dir, R"({"host": "localhost", "port": "18000", "authCode": 4321,
      "requireAuthHeader": true, "sqlitePath": " db/other.sqlite ", "maxRowsPerQuery": 50,
      "defaultStoreIds": ["s1", " s2 ", ""]})");
  EXPECT_EQ(config.host, "localhost");
  EXPECT_EQ(config.port, 18000);
  EXPECT_EQ(config.auth_code, "4321");
  EXPECT_EQ(config.sqlite_path, dir.path() / "db" / "other.sqlite");
  EXPECT_TRUE(config.sqlite_path.is_absolute());
  EXPECT_EQ(config.max_rows, 50);
  EXPECT_EQ(config.default_store_ids, (std::vector<std::string>{"s1", "s2"}));

  // Whole numbers in any JSON form are read up to the largest int.
  EXPECT_EQ(load_text(dir, R"({"port": 8080.0})").port, 8080);
  EXPECT_EQ(load_text(dir, R"({"maxRowsPerQuery": 2147483647})").max_rows, 2147483647);
  EXPECT_EQ(load_text(dir, R"({"sqlitePath": "/var/x.sqlite"})").sqlite_path, "/var/x.sqlite");
  // A list may also be one string: "a; b" gives the same two ids as an array would.
  EXPECT_EQ(load_text(dir, R"({"defaultStoreIds": "a; b"})").default_store_ids,
            (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(config.allowed_origins.empty());
  EXPECT_EQ(load_text(dir, R"({"allowedOrigins": [" https://a.example ", ""]})").allowed_origins,
            (std::vector<std::string>{"https://a.example"}));
  EXPECT_EQ(load_text(dir, R"({"allowedOrigins": "https://a.example, http://b:1"})").allowed_origins,
            (std::vector<std::string>{"https://a.example", "http://b:1"}));
}

TEST(BridgeConfig, RequireAuthHeaderFollowsTruthNotText) {
  TempDir dir;
  struct Case {
    const char* value;
    bool required;
  };
  // Text counts as true unless it is empty, so the quoted "false" and "no" still require the
  // header, while the bare false, 0 and null do not.
  for (Case c : {Case{"false", false}, {"0", false}, {"null", false}, {R"("")", false}, {"true", true},
                 {R"("false")", true}, {R"("no")", true}, {"1", true}}) {
    SCOPED_TRACE(c.value);
    // The value is pasted in as raw JSON, so the quoted cases carry their own quotes and the
    // others keep their type.
    EXPECT_EQ(load_text(dir, std::string(R"({"requireAuthHeader": )") + c.value + "}").require_auth_header, c.required);
  }
}

TEST(BridgeConfig, BadFilesFailWithTheReason) {
  TempDir dir;
  // The brackets balance, so this is well-formed JSON and only its depth of 100000 gives a reason
  // to refuse it.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // Numbers no integer setting can hold, and nesting no reader should walk, are refused too.
  for (const std::string& json : {std::string("{not json"), std::string("[1, 2]"), std::string(R"({"port": "abc"})"),
                                  std::string(R"({"port": 70000})"), std::string(R"({"maxRowsPerQuery": 1e300})"),
                                  std::string(R"({"maxRowsPerQuery": 18446744073709551615})"),
                                  std::string(R"({"port": 1.5})"), std::string(R"({"maxRowsPerQuery": 2147483648})"),
                                  std::string(R"({"maxRowsPerQuery": -2147483649.0})"), R"({"host": )" + deep + "}"}) {
    // Cut to 60 characters so that the deeply nested case does not flood the failure output.
    SCOPED_TRACE(json.substr(0, 60));
    try {
      load_text(dir, json);
      ADD_FAILURE() << "accepted";
    } catch (const ConfigError& error) {
      // The message has to name the file, so that a user knows which one to correct.
      EXPECT_NE(std::string(error.what()).find("bridge.config.json"), std::string::npos) << error.what();
    }
  }
}

TEST(BridgeConfig, WithoutAUserFileTheShippedDefaultsApply) {
  TempDir dir;
  // With no path given, the loader looks under the base folder; it is still empty here, so the
  // defaults apply until the write below.
  BridgeConfig config = load_config(std::nullopt, dir.path());
  EXPECT_EQ(config.port, 17681);
  EXPECT_EQ(config.auth_code, "5170");
  EXPECT_EQ(config.sqlite_path, dir.path() / "sales_data.sqlite");
  EXPECT_EQ(mcp_url(config), "http://127.0.0.1:17681/mcp");
  EXPECT_EQ(health_url(config), "http://127.0.0.1:17681/health");

  // The user's file wins over the shipped one.
  dir.write("ai_bridge/bridge.config.json", R"({"port": 17999})");
  EXPECT_EQ(load_config(std::nullopt, dir.path()).port, 17999);
}

TEST(ToolArgs, StoreIdsSplitOnCommasAndSemicolons) {
  using Ids = std::vector<std::string>;
  EXPECT_EQ(split_store_ids("a;b, c"), (Ids{"a", "b", "c"}));
  // Empty pieces between or after separators are dropped rather than passed on as blank ids.
  EXPECT_EQ(split_store_ids(" a ;; ,b,"), (Ids{"a", "b"}));
  EXPECT_EQ(split_store_ids(" ; , ;"), Ids{});
  EXPECT_EQ(split_store_ids("门店1"), Ids{"门店1"});
}

TEST(ToolArgs, LimitIsClampedToOneAndMaxRows) {
  struct Case {
    long long requested;
    int max_rows;
    int limit;
  };
  // Zero means no limit was asked for and gives max_rows, while a negative number gives 1. The two
  // extremes guard the order of steps: cut down to int first, LLONG_MAX would typically become -1
  // and give 1, and LLONG_MIN would become 0 and give 200.
  for (Case c : {Case{0, 200, 200}, {1000, 200, 200}, {-5, 200, 1}, {30, 200, 30}, {50, 10, 10},
                 {LLONG_MAX, 200, 200}, {LLONG_MIN, 200, 1}}) {
    EXPECT_EQ(clamp_limit(c.requested, c.max_rows), c.limit) << c.requested << " / " << c.max_rows;
  }
}

TEST(ToolArgs, DatesAreCheckedCalendarDates) {
  EXPECT_EQ(parse_iso_date(" 2024-02-29 "), "2024-02-29");
  // 2024 is a leap year and 2023 is not, so only the year decides between the accepted and the
  // refused 29 February. Outer spaces are trimmed, but a missing zero, missing dashes or a
  // trailing letter is refused.
  for (const char* bad : {"2023-02-29", "2024-13-01", "2024-00-10", "2024-1-01", "20240101", "", "abcd-ef-gh",
                          "2024-04-31", "2024-01-01x"}) {
    EXPECT_THROW(parse_iso_date(bad), std::invalid_argument) << bad;
  }
  std::string start = "2024-03-02", end = "2024-03-01";
  try {
    check_date_range(start, end);
    ADD_FAILURE();
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "start 不能晚于 end");
  }
}

}  // namespace
}  // namespace tabrix::bridge
