// Fault switches, paging variants, the request log and the admin routes.
#include <gtest/gtest.h>

#include "standin_client.h"

namespace tabrix::standin {
namespace {

using testing::Reply;
using testing::StandinClient;

class StandinFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(server.start(), 0);
    token = client.token(kHeadUser, kHeadPassword);
    ASSERT_FALSE(token.empty());
  }
  Reply category(int page = 1, int limit = 2000) {
    return client.get(kCategoryPath, testing::day_params(store, date, page, limit), token);
  }

  // Declared first because client and store below are initialised from it, and members are built
  // in the order of declaration.
  StandinServer server;
  StandinClient client{server};
  std::string token;
  const std::string date = "2024-05-03";
  const std::string store = server.merchant().stores()[1].id;
};

TEST_F(StandinFaultsTest, EachFaultFailsTheWayTheServiceDoes) {
  struct Case {
    const char* name;
    Fault fault;
    int status;
    std::function<void(const Reply&)> check;
  };
  const Case cases[] = {
      {"business error", {.kind = FaultKind::BusinessError, .code = 1, .msg = "查询失败"}, 200,
       [](const Reply& r) {
         EXPECT_EQ(r.json()["code"], 1);
         EXPECT_EQ(r.json()["msg"], "查询失败");
       }},
      {"http error", {.kind = FaultKind::HttpError, .http_status = 503}, 503, [](const Reply&) {}},
      {"not JSON", {.kind = FaultKind::NotJson}, 200, [](const Reply& r) { EXPECT_TRUE(r.json().is_discarded()); }},
      {"not an object", {.kind = FaultKind::NotObject}, 200,
       [](const Reply& r) {
         EXPECT_FALSE(r.json().is_discarded());
         EXPECT_FALSE(r.json().is_object());
       }},
      {"expired token", {.kind = FaultKind::ExpiredToken}, 401, [](const Reply& r) { EXPECT_EQ(r.json()["code"], 401); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops what the previous case left behind, so that only this case's fault can answer.
    server.clear_faults();
    Fault fault = c.fault;
    // The cases are const, so the limit of two uses goes on a copy.
    fault.times = 2;
    server.add_fault(kCategoryPath, fault);
    for (int attempt = 1; attempt <= 2; ++attempt) {
      const Reply reply = category();
      EXPECT_EQ(reply.status, c.status);
      c.check(reply);
    }
    // Used up: the third attempt succeeds, and other endpoints never failed.
    EXPECT_EQ(category().json()["code"], 0);
  }
  // No times is given, so this fault never runs out: three calls in a row fail, with 500 as the
  // status when none is named. The category path stays unaffected.
  server.add_fault(kItemSummaryPath, {.kind = FaultKind::HttpError});
  EXPECT_EQ(category().status, 200);
  for (int attempt = 0; attempt < 3; ++attempt)
    EXPECT_EQ(client.get(kItemSummaryPath, testing::day_params(store, date), token).status, 500) << "every time";
}

TEST_F(StandinFaultsTest, AFailingPageFailsOnlyThatPage) {
  // A big day has more than 2000 category records, so at category()'s default limit page 2 really
  // holds data.
  server.ledger().set_big_days({date});
  server.add_fault(kCategoryPath, {.kind = FaultKind::FailingPage, .page = 2});
  EXPECT_EQ(category(1).status, 200);
  EXPECT_EQ(category(2).status, 500);
  EXPECT_EQ(category(2).status, 500);
  EXPECT_EQ(category(3).status, 200);
}

TEST_F(StandinFaultsTest, ASlowAnswerOutlastsTheClientTimeOutAndNeverHoldsUpStop) {
  server.add_fault(kCategoryPath, {.kind = FaultKind::Slow, .delay = std::chrono::minutes(5)});
  // Far shorter than the five-minute delay, so the client gives up while the handler is still
  // waiting. The Reply then has status -1 because no HTTP answer came.
  client.raw().set_read_timeout(std::chrono::milliseconds(200));
  const Reply reply = category();
  EXPECT_EQ(reply.status, -1) << reply.body;
  server.stop();  // returns at once although a handler is still waiting out its delay
}

TEST_F(StandinFaultsTest, PagesByLimitInEveryPagingStyle) {
  server.ledger().set_big_days({date});
  const auto category_records = server.category_records(store, date);
  ASSERT_GT(category_records.size(), 2000u) << "a big day must page";
  const auto item_records = server.item_summary_records(store, date, 2000);

  struct Case {
    PagingStyle style;
    bool total, pages;
  };
  for (const auto& c : {Case{PagingStyle::PagesAndTotal, true, true}, Case{PagingStyle::TotalOnly, true, false},
                        Case{PagingStyle::Neither, false, false}}) {
    SCOPED_TRACE(static_cast<int>(c.style));
    for (const char* path : {kCategoryPath, kItemSummaryPath}) {
      SCOPED_TRACE(path);
      server.set_paging_style(path, c.style);
      std::vector<Json> collected;
      // Stops at the first empty page and reads neither total nor pages, so the same loop works in
      // every style. The bound of nine pages keeps a server that never runs dry from looping
      // forever.
      for (int page = 1; page < 10; ++page) {
        const Json answer = client.get(path, testing::day_params(store, date, page, 2000), token).json();
        // One endpoint wraps its list and counts in "data", the other may put them at the top
        // level; the counts are looked up wherever this answer keeps them.
        const Json& envelope = answer.contains("data") ? answer["data"] : answer;
        EXPECT_EQ(envelope.contains("total"), c.total);
        EXPECT_EQ(envelope.contains("pages"), c.pages);
        const auto records = testing::records_of(answer);
        if (records.empty()) break;
        collected.insert(collected.end(), records.begin(), records.end());
      }
      // Joined in page order, the records must equal the server's own list, so a lost, repeated or
      // reordered record at a page boundary fails here.
      EXPECT_EQ(collected, std::string(path) == kCategoryPath ? category_records : item_records);
    }
  }
  // A page past the end is an empty list, not an error.
  const Json beyond = category(50).json();
  EXPECT_EQ(beyond["code"], 0);
  EXPECT_TRUE(beyond["data"]["records"].empty());
}

TEST_F(StandinFaultsTest, RecordsWhatTheClientSent) {
  server.clear_requests();
  // The "&" in tagName would split the parameter if it were not percent-encoded. "aardvark" comes
  // last although it sorts first, so a log that sorted its parameters would fail the comparison.
  // The two dates lie 86,399,999 ms apart, one day less a millisecond.
  const testing::Params params = {{"page", "1"}, {"limit", "2000"}, {"storeId", store}, {"brandId", ""},
                                  {"brandName", "null"}, {"startDate", "1714665600000"}, {"endDate", "1714751999999"},
                                  {"tagName", "鲜&果"}, {"aardvark", "z"}};
  client.get(kCategoryPath, params, token, {{"selectbystoresyscode", "60101"}, {"jktranstionid", "keloweb-60101-1-12345"}});
  client.get("/no/such/path", {}, token);
  const auto sent = server.requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].method, "GET");
  EXPECT_EQ(sent[0].path, kCategoryPath);
  EXPECT_EQ(sent[0].query, params) << "in the order sent, decoded, empty values kept";
  EXPECT_EQ(sent[0].header("AUTHORIZATION"), "bearer " + token);
  EXPECT_EQ(sent[0].header("selectbystoresyscode"), "60101");
  EXPECT_TRUE(sent[0].has_param("brandId"));
  // A path the server does not serve is logged too, so a client's wrong address shows up in the
  // log.
  EXPECT_EQ(sent[1].path, "/no/such/path");
  EXPECT_EQ(server.requests_to(kCategoryPath).size(), 1u);

  const std::string password = "Velmora@2024";
  client.login(kHeadUser, password);
  const auto login = server.requests_to(kLoginPath).back();
  EXPECT_EQ(login.method, "POST");
  // The login body carries the MD5 hex of the password, not the password itself.
  EXPECT_EQ(Json::parse(login.body)["password"], md5_hex(password));
}

TEST_F(StandinFaultsTest, AdminRoutesSteerTheServerFromOutside) {
  const Reply added = client.post("/__standin/faults", R"({"path": "/order/posSalesdetail/salesCountPage",
      "kind": "business_error", "times": 1, "code": 7, "msg": "外部设置"})");
  ASSERT_EQ(added.status, 200) << added.body;
  // With times at 1, the first call uses the fault up and the second one already succeeds.
  EXPECT_EQ(category().json()["msg"], "外部设置");
  EXPECT_EQ(category().json()["code"], 0);

  EXPECT_EQ(client.post("/__standin/faults", R"({"path": "/x", "kind": "meteor"})").status, 400);
  EXPECT_EQ(client.post("/__standin/faults", "not json").status, 400);

  ASSERT_EQ(client.post("/__standin/paging", R"({"path": "/order/posSalesdetail/salesCountPage", "style": "neither"})").status, 200);
  EXPECT_FALSE(category().json()["data"].contains("total"));

  const Json log = Json::parse(client.get("/__standin/requests", {{"path", kCategoryPath}}, "").body);
  // Three category calls so far: two around the fault and one after the paging change. The path
  // filter keeps the login and the admin posts out. Admin routes are called with an empty token
  // throughout.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0]["path"], kCategoryPath);
  // Each query entry is logged as a [name, value] pair, and storeId is the third parameter sent.
  EXPECT_EQ(log[0]["query"][2], Json::array({"storeId", store}));

  const Json records = Json::parse(client.get("/__standin/records", {{"kind", "item"}, {"storeId", store}, {"date", date}}, "").body);
  EXPECT_EQ(records, Json(server.item_summary_records(store, date)));

  ASSERT_EQ(client.post("/__standin/expire-tokens", "").status, 200);
  EXPECT_EQ(category().status, 401);
  // Needed for the last check: the token taken here must still be accepted after the reset.
  token = client.token(kHeadUser, kHeadPassword);

  ASSERT_EQ(client.post("/__standin/reset", "").status, 200);
  // Checked before the next category() call, which would itself add an entry to the log.
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(category().json()["data"].contains("pages"));
}

}  // namespace
}  // namespace tabrix::standin
