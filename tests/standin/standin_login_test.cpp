// Login, bearer checks and the store list of the stand-in.
#include <gtest/gtest.h>

#include "standin_client.h"

namespace tabrix::standin {
namespace {

using testing::Reply;
using testing::StandinClient;

Json token_claims(const std::string& token) {
  const size_t first = token.find('.'), second = token.find('.', first + 1);
  std::string middle = token.substr(first + 1, second - first - 1);
  // Decode URL-safe Base64 by mapping back to the standard alphabet.
  std::string decoded;
  // Collects six bits per character and gives out a byte once eight are there. For "ey", e is 30
  // and y is 50: 30 * 64 + 50 = 1970 with 12 bits, shifted right by 4 gives 123, the character
  // "{", and 4 bits wait for the next round.
  unsigned buffer = 0;
  int bits = 0;
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  for (char c : middle) {
    const auto value = alphabet.find(c);
    // A character outside the alphabet, "=" padding included, gives a JSON null instead of claims.
    if (value == std::string::npos) return nullptr;
    buffer = (buffer << 6) | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      decoded += static_cast<char>((buffer >> bits) & 0xff);
    }
  }
  // With exceptions turned off, text that is not JSON comes back as a discarded value instead of
  // throwing.
  return Json::parse(decoded, nullptr, false);
}

class StandinLoginTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_GT(server.start(), 0); }
  StandinServer server;
  StandinClient client{server};
};

TEST_F(StandinLoginTest, EachDemoAccountAnswersInItsOwnDialect) {
  // Store 0 belongs to the head account and store 2 to the branch account; the expectations below
  // depend on that order of stores().
  const Store& head_store = server.merchant().stores()[0];
  {
    const Json answer = client.login(kHeadUser, kHeadPassword).json();
    ASSERT_EQ(answer["code"], 0);
    EXPECT_EQ(answer["success"], true);
    const Json& data = answer["data"];
    // The domain ends in one slash here, in none for the branch account and in two for the
    // employee, so a client has to join paths with care.
    EXPECT_EQ(data["kelo_api_domain"], server.base_url() + "/");
    EXPECT_EQ(data["storeId"], head_store.id);
    EXPECT_EQ(data["storeSysCode"], head_store.sys_code);
    EXPECT_EQ(data["storeType"], "1") << "the data understates the store type; the token carries the truth";
    EXPECT_EQ(token_claims(data["access_token"])["storeType"], 2);
    EXPECT_EQ(data["username"], kHeadUser);
    EXPECT_FALSE(data["loginChineseName"].get<std::string>().empty());
  }
  {
    const Json data = client.login(kBranchUser, kBranchPassword).json()["data"];
    EXPECT_EQ(data["storeName"], "");
    // storeName is empty for this account. The name sits in posStore, a string that itself holds
    // JSON and so needs a second parse.
    const Json pos_store = Json::parse(data["posStore"].get<std::string>());
    EXPECT_EQ(pos_store["storeName"], server.merchant().stores()[2].name);
    EXPECT_FALSE(data.contains("storeSysCode"));
    // The same field as the head account's storeSysCode, but spelled with a capital S.
    EXPECT_EQ(data["StoreSysCode"], server.merchant().stores()[2].sys_code);
    EXPECT_EQ(data["kelo_api_domain"], server.base_url());
    // The claim is the string "1" here but the number 2 for the head account, so a reader of the
    // token must accept both types.
    EXPECT_EQ(token_claims(data["access_token"])["storeType"], "1");
  }
  {
    const Json data = client.login(kEmployeeUser, kEmployeePassword).json()["data"];
    EXPECT_EQ(data["username"], "vm_head:8001");
    EXPECT_EQ(data["kelo_api_domain"], server.base_url() + "//");
    EXPECT_TRUE(data["storeType"].is_null());
  }
}

TEST_F(StandinLoginTest, RefusesBadLogins) {
  struct Case {
    const char* name;
    Reply reply;
    int status;
    bool service_error;  // HTTP 200 with code ≠ 0 and a Chinese msg
  };
  Json missing_field = testing::login_body(kHeadUser, kHeadPassword);
  missing_field.erase("randomStr");
  // All the requests are sent while this array is being built; the loop below only inspects the
  // stored replies.
  const Case cases[] = {
      {"wrong password", client.login(kHeadUser, "wrong"), 200, true},
      {"unknown user", client.login("nobody", kHeadPassword), 200, true},
      {"wrong client credential", client.login(kHeadUser, kHeadPassword, "d3Xefdh1k0Ptquk="), 401, false},
      {"no client credential", client.post(kLoginPath, testing::login_body(kHeadUser, kHeadPassword).dump()), 401, false},
      {"missing field",
       client.post(kLoginPath, missing_field.dump(), {{"authorization", std::string("Basic ") + kDefaultClientCredential}}),
       200, true},
      {"body not JSON",
       client.post(kLoginPath, "username=vm_head", {{"authorization", std::string("Basic ") + kDefaultClientCredential}}),
       200, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.reply.status, c.status);
    const Json answer = c.reply.json();
    ASSERT_TRUE(answer.is_object());
    EXPECT_NE(answer["code"], 0);
    // contains() has to come first: operator[] on a const Json must not be given a key that is
    // absent.
    EXPECT_FALSE(answer.contains("data") && answer["data"].is_object());
    if (c.service_error) {
      EXPECT_GT(answer["msg"].get<std::string>().size(), 0u);
    }
  }
  EXPECT_EQ(client.login(kHeadUser, "wrong").json()["msg"], "用户名或密码错误");
}

TEST_F(StandinLoginTest, AnswersReportsOnlyToALiveBearerToken) {
  const std::string token = client.token(kHeadUser, kHeadPassword);
  ASSERT_FALSE(token.empty());
  const auto params = testing::day_params(server.merchant().stores()[1].id, "2024-05-03");
  EXPECT_EQ(client.get(kCategoryPath, params, "").status, 401);
  // One extra character is enough to make a valid token unknown.
  EXPECT_EQ(client.get(kCategoryPath, params, token + "x").status, 401);
  EXPECT_EQ(client.get(kStoreListPath, {}, "").status, 401);
  EXPECT_EQ(client.get(kCategoryPath, params, token).status, 200);
  // The Basic credential is no bearer token.
  EXPECT_EQ(client.get(kCategoryPath, params, "", {{"Authorization", std::string("Basic ") + kDefaultClientCredential}}).status, 401);

  // The same token was accepted just above, so the 401 that follows comes from the expiry and not
  // from a bad token.
  server.expire_tokens();
  const Reply expired = client.get(kItemSummaryPath, params, token);
  EXPECT_EQ(expired.status, 401);
  EXPECT_NE(expired.json()["code"], 0);
}

TEST_F(StandinLoginTest, TheClientCredentialIsASetting) {
  StandinOptions options;
  options.client_credential = "b3MfAOX0q1EzepD0";
  StandinServer other(options);
  ASSERT_GT(other.start(), 0);
  StandinClient other_client(other);
  // Without a third argument the client sends the default credential, which this server no longer
  // accepts.
  EXPECT_EQ(other_client.login(kHeadUser, kHeadPassword).status, 401);
  EXPECT_EQ(other_client.login(kHeadUser, kHeadPassword, "b3MfAOX0q1EzepD0").json()["code"], 0);
}

TEST_F(StandinLoginTest, StoreListPagesAndShowsEachAccountItsStores) {
  const std::string token = client.token(kHeadUser, kHeadPassword);
  const Store& head = server.merchant().stores()[0];
  const testing::Params who = {{"storeId", head.id}, {"userName", kHeadUser}};

  std::vector<Json> all;
  // A page with fewer than 5 records ends the list: 13 stores come as 5, 5 and 3, and the loop
  // stops after page 3. Four pages leave room for up to 20 stores.
  for (int page = 1; page <= 4; ++page) {
    auto params = who;
    params.emplace_back("page", std::to_string(page));
    params.emplace_back("limit", "5");
    const Json answer = client.get(kStoreListPath, params, token).json();
    ASSERT_EQ(answer["code"], 0);
    const auto records = answer["records"].get<std::vector<Json>>();
    all.insert(all.end(), records.begin(), records.end());
    if (records.size() < 5) break;
  }
  ASSERT_GE(all.size(), 13u);
  int empty_names = 0, chinese_codes = 0;
  for (const auto& store : all) {
    empty_names += store["storeName"] == "";
    // In UTF-8 a first byte of 0x80 or more means a character outside ASCII. The cast matters
    // because plain char may be signed, and then the comparison would never be true.
    chinese_codes += static_cast<unsigned char>(store["storeSysCode"].get<std::string>()[0]) >= 0x80;
  }
  EXPECT_EQ(empty_names, 1);
  EXPECT_EQ(chinese_codes, 1);

  auto filtered = who;
  filtered.emplace_back("storeName", "西湖");
  EXPECT_EQ(client.get(kStoreListPath, filtered, token).json()["records"].size(), 2u);

  // Parameters that name someone else are refused.
  const Json foreign = client.get(kStoreListPath, {{"storeId", head.id}, {"userName", "someone"}}, token).json();
  EXPECT_NE(foreign["code"], 0);

  const std::string branch_token = client.token(kBranchUser, kBranchPassword);
  // Sends neither storeId nor userName, so the token alone decides which stores come back. Even
  // with a limit of 100000 the branch account sees just its own.
  const Json branch = client.get(kStoreListPath, {{"page", "1"}, {"limit", "100000"}}, branch_token).json();
  ASSERT_EQ(branch["records"].size(), 1u);
  EXPECT_EQ(branch["records"][0]["id"], server.merchant().stores()[2].id);
}

}  // namespace
}  // namespace tabrix::standin
