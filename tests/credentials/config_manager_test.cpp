/*
 * Checks how a login is kept on disk. ConfigManager writes the user name, the login mode and a
 * protected password as a small JSON file, and a PasswordProtector turns the password into a value
 * that does not show it. The ConfigManager tests save and load through a Fixture, feed older and
 * damaged files to the loader and make a save fail. The PasswordProtection tests use
 * KeyFileProtector alone: its key lives in a folder of its own, and a sealed value opens only with
 * the key that sealed it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "api/codec.h"
#include "app/credentials/config_manager.h"
#include "app/credentials/password_protector.h"
#include "store/temp_dir.h"

namespace tabrix::app {
namespace {
namespace fs = std::filesystem;

using tabrix::testing::read_file;
using tabrix::testing::TempDir;

// The temporary stream closes at the end of the statement, so the text is on disk before the
// caller loads it.
void write_file(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// Members are built in the order declared, and the initializers read the ones above them:
// protector needs user_config, file needs data, and manager needs file and protector. Reordering
// them would use a member before it exists.
struct Fixture {
  TempDir data;
  TempDir user_config;
  std::shared_ptr<PasswordProtector> protector = std::make_shared<KeyFileProtector>(user_config.path() / "tabrix");
  fs::path file = data.path() / "user_config.json";
  ConfigManager manager{file, protector};
};

TEST(ConfigManager, WritesTheFileInItsOwnShapeAndReadsItBack) {
  Fixture f;
  f.manager.save_credentials("商家m01:007", "密码 clear-secret", "employee");
  const std::string text = read_file(f.file);
  // Two-space indent, keys in order, non-ASCII as \u escapes, no clear password.
  EXPECT_THAT(text, ::testing::MatchesRegex("\\{\n  \"username\": \"\\\\u5546\\\\u5bb6m01:007\",\n"
                                            "  \"password_protected\": \"[A-Za-z0-9+/=]+\",\n"
                                            "  \"login_mode\": \"employee\"\n\\}"));
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("clear-secret")));
  EXPECT_EQ(f.manager.load_credentials(), std::make_pair(std::string("商家m01:007"), std::string("密码 clear-secret")));
  EXPECT_EQ(f.manager.load_login_mode(), "employee");

  // A mode the manager does not know, here "admin", reads back as "merchant".
  f.manager.save_credentials("boss", "pw", "admin");
  EXPECT_EQ(f.manager.load_login_mode(), "merchant");
}

// The loader looks at password_protected first, then encodePassword, then password. A protected
// value that cannot be opened ends the search: the "%%" case also holds an encodePassword, yet
// expects no credentials. The mode is matched by case, so "Employee" gives "merchant".
TEST(ConfigManager, ReadsOlderFilesInTheirOrder) {
  struct Case {
    const char* name;
    std::string content;
    std::optional<std::pair<std::string, std::string>> expected;
    std::string mode;
  };
  // The password field holds base64 and is decoded on loading, while encodePassword is handed back
  // as it stands: "e1" stays "e1".
  const std::string pw_b64 = api::base64_encode("旧密码");
  const std::vector<Case> cases = {
      {"base64 password", R"({"username":"boss","password":")" + pw_b64 + R"("})", std::make_pair("boss", "旧密码"), "merchant"},
      {"encodePassword wins over password", R"({"username":"boss","password":")" + pw_b64 + R"(","encodePassword":"e1"})",
       std::make_pair("boss", "e1"), "merchant"},
      {"encodePassword with no user name", R"({"encodePassword":"e1","login_mode":"employee"})", std::make_pair("", "e1"),
       "employee"},
      {"password needs a user name", R"({"username":"","password":")" + pw_b64 + R"("})", std::nullopt, "merchant"},
      {"password not base64", R"({"username":"boss","password":"***"})", std::nullopt, "merchant"},
      {"protected value not ours", R"({"username":"boss","password_protected":"AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRob","login_mode":"Employee"})",
       std::nullopt, "merchant"},
      {"protected value not base64", R"({"username":"boss","password_protected":"%%","encodePassword":"e1"})", std::nullopt,
       "merchant"},
      {"not json", "{username", std::nullopt, "merchant"},
      {"not an object", R"(["boss"])", std::nullopt, "merchant"},
      // Nesting no real file has is refused as a damaged file is, before it becomes a tree.
      {"nested far too deep", R"({"username":"boss","encodePassword":"e1","login_mode":"employee","x":)" +
                                  std::string(100000, '[') + std::string(100000, ']') + "}",
       std::nullopt, "merchant"},
      {"name with a colon in merchant mode", R"({"username":"m01:007","encodePassword":"x"})", std::make_pair("m01:007", "x"),
       "merchant"},
  };
  for (const auto& c : cases) {
    Fixture f;
    write_file(f.file, c.content);
    EXPECT_EQ(f.manager.load_credentials(), c.expected) << c.name;
    EXPECT_EQ(f.manager.load_login_mode(), c.mode) << c.name;
  }
  // With no file at all, loading gives no credentials and the default mode instead of throwing.
  Fixture missing;
  EXPECT_EQ(missing.manager.load_credentials(), std::nullopt);
  EXPECT_EQ(missing.manager.load_login_mode(), "merchant");
}

TEST(ConfigManager, ALegacyFileIsRewrittenProtected) {
  Fixture f;
  write_file(f.file, R"({"username":"boss","password":")" + api::base64_encode("pw") + R"("})");
  f.manager.save_credentials("boss", "pw");
  const std::string text = read_file(f.file);
  EXPECT_THAT(text, ::testing::HasSubstr("password_protected"));
  // The quotes belong to the search text: a bare password would also match inside
  // password_protected.
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("\"password\"")));
}

TEST(ConfigManager, AFailedSaveIsLoggedAndKeepsTheOldFile) {
  Fixture f;
  f.manager.save_credentials("boss", "pw");
  // The parent folder does not exist, so the file cannot be created. The save must report this on
  // stdout and not throw.
  ConfigManager unwritable(f.data.path() / "missing-folder" / "user_config.json", f.protector);
  ::testing::internal::CaptureStdout();
  unwritable.save_credentials("boss", "pw");
  EXPECT_THAT(::testing::internal::GetCapturedStdout(), ::testing::StartsWith("[配置保存失败] "));
  EXPECT_EQ(f.manager.load_credentials()->first, "boss");
}

TEST(PasswordProtection, OnlyTheSameUsersKeyOpensIt) {
  TempDir me, someone_else;
  KeyFileProtector mine(me.path() / "tabrix");
  KeyFileProtector theirs(someone_else.path() / "tabrix");
  const std::string sealed = mine.protect("pw");
  EXPECT_EQ(mine.unprotect(sealed), "pw");
  EXPECT_EQ(theirs.unprotect(sealed), std::nullopt);  // a copied file on another account
  std::string damaged = sealed;
  // Flips one bit in the middle of the sealed value, which must make it unreadable rather than
  // open to a different password.
  damaged[damaged.size() / 2] ^= 1;
  EXPECT_EQ(mine.unprotect(damaged), std::nullopt);
  EXPECT_EQ(mine.unprotect(""), std::nullopt);

  struct stat folder {}, key {};
  ASSERT_EQ(::stat((me.path() / "tabrix").c_str(), &folder), 0);
  ASSERT_EQ(::stat((me.path() / "tabrix" / "credentials.key").c_str(), &key), 0);
  // The mask 0777 drops the file type bits of st_mode and leaves the permissions: owner only, for
  // the folder and for the key.
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(key.st_mode & 0777, 0600u);
}

TEST(PasswordProtection, ConcurrentFirstUsesAgreeOnOneKey) {
  TempDir home;
  std::vector<std::string> sealed(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < sealed.size(); ++i) {
    // Each thread builds its own protector on a folder that has no key yet, so they race to create
    // it. If two keys came into use, a value sealed with the lost one would not open below. The
    // threads write to separate elements of a vector sized beforehand, so they need no lock.
    threads.emplace_back([&, i] { sealed[i] = KeyFileProtector(home.path() / "tabrix").protect("pw" + std::to_string(i)); });
  }
  for (auto& thread : threads) thread.join();
  KeyFileProtector reader(home.path() / "tabrix");
  for (size_t i = 0; i < sealed.size(); ++i) EXPECT_EQ(reader.unprotect(sealed[i]), "pw" + std::to_string(i));
}

}  // namespace
}  // namespace tabrix::app
