// The store profit endpoint: what it sends (query order, its own browser header set) and how
// it reads every kind of answer, on a scripted transport and against the stand-in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/fake_transport.h"
#include "reports/store_profit/store_profit_endpoint.h"
#include "store_profit_fixture.h"

namespace tabrix::reports::store_profit {
namespace {

using api::HttpRequest;
using api::HttpResponse;
using api::testing::json_answer;
using api::testing::ScriptedClient;
using ::testing::ElementsAre;

// Checks store profit requests and answers through a client whose transport replies from a
// function given by each test. scripted() installs a login whose area and user name hold
// characters that cannot go into a header as they are, so the header test can see them replaced.
// The other tests let the function choose a reply by call count or by the page in the URL. The
// transport keeps the requests it was sent, which is how the URL, the headers and the number of
// pages are checked.
ScriptedClient scripted(api::testing::FakeTransport::Answer answer) {
  ScriptedClient client(std::move(answer));
  api::AuthContext context = api::testing::head_store_context();
  context.area_code = "杭州A1";
  context.username = "老板\r\nX-Injected: 1";
  client.client->install_context(context);
  return client;
}

TEST(StoreProfitEndpoint, SendsItsQueryInOrderWithItsBrowserHeaderSet) {
  // An empty list is a valid answer, so the call succeeds at once and exactly one request is left
  // to inspect.
  auto client = scripted([](const HttpRequest&) { return json_answer({{"records", Json::array()}}); });
  StoreProfitQuery query;
  query.start_date = "2024-05-01";
  query.end_date = "2024-05-02";
  query.tag_name = "直营";
  fetch_store_profit(*client.client, query, 2, 50);

  const auto sent = client.transport->requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "GET");
  // storeIds is S1 although the query leaves it unset, and itemParam and orderChannel are sent
  // even when empty. The tag is percent-encoded UTF-8, three bytes for each of its two characters.
  EXPECT_EQ(sent[0].url,
            "https://api.example.test/order/posSalesdetail/selectGrossProfitByStore?storeIds=S1&itemParam=&orderChannel="
            "&shop=false&excludingWeight=false&startTime=2024-05-01&endTime=2024-05-02&tagName=%E7%9B%B4%E8%90%A5"
            "&page=2&limit=50");
  EXPECT_EQ(sent[0].timeout, std::chrono::seconds(45));
  // The map sorts by name, so the list below fixes which headers are sent but not their order on
  // the wire.
  std::map<std::string, std::string> headers(sent[0].headers.begin(), sent[0].headers.end());
  std::vector<std::string> names;
  for (const auto& [name, value] : headers) names.push_back(name);
  EXPECT_THAT(names, ElementsAre("accept", "accept-language", "areacode", "authorization", "cache-control",
                                 "jktranstionid", "operator", "pragma", "priority", "referer", "sec-ch-ua",
                                 "sec-ch-ua-mobile", "sec-ch-ua-platform", "sec-fetch-dest", "sec-fetch-mode",
                                 "sec-fetch-site", "selectbystoresyscode", "user-agent", "userip"));
  EXPECT_EQ(headers["accept"], "application/json, text/plain, */*");
  EXPECT_EQ(headers["accept-language"], "zh-CN,zh;q=0.9");
  EXPECT_EQ(headers["areacode"], "??A1");  // made header-safe
  EXPECT_EQ(headers["authorization"], "Bearer tok123");
  EXPECT_EQ(headers["cache-control"], "no-cache");
  // Two Chinese characters, the carriage return and the line feed make four question marks, so the
  // rest stays inside this one header value.
  EXPECT_EQ(headers["operator"], "????X-Injected: 1");
  EXPECT_EQ(headers["pragma"], "no-cache");
  EXPECT_EQ(headers["priority"], "u=1, i");
  EXPECT_EQ(headers["referer"], "https://api.example.test/");
  EXPECT_EQ(headers["sec-ch-ua"], R"("Google Chrome";v="147", "Not.A/Brand";v="8", "Chromium";v="147")");
  EXPECT_EQ(headers["sec-ch-ua-mobile"], "?0");
  EXPECT_EQ(headers["sec-ch-ua-platform"], "\"Windows\"");
  EXPECT_EQ(headers["sec-fetch-dest"], "empty");
  EXPECT_EQ(headers["sec-fetch-mode"], "cors");
  EXPECT_EQ(headers["sec-fetch-site"], "same-origin");
  EXPECT_EQ(headers["selectbystoresyscode"], "60001");
  EXPECT_EQ(headers["user-agent"],
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/147.0.0.0 "
            "Safari/537.36");
  EXPECT_EQ(headers["userip"], "");
  // The end of this value is not fixed, so only its start is compared.
  EXPECT_THAT(headers["jktranstionid"], ::testing::StartsWith("keloweb-60001-1700000000123-"));
}

TEST(StoreProfitEndpoint, ReadsEveryKindOfAnswer) {
  struct Case {
    const char* name;
    std::vector<HttpResponse> answers;  // the last one repeats
    std::string error;                  // empty: succeeds
    std::size_t records = 0;
    long long total = 0;
  };
  // In the first case two records come back, the 合计 one is dropped and the answer's total of 1 is
  // kept. In the last case the answer has no total, so it reads 0 although one record is present.
  const std::vector<Case> cases = {
      {"the total line is dropped and missing counts filled in",
       {json_answer({{"records", {{{"storeName", "一店"}}, {{"storeName", "合计"}}}}, {"total", 1}})},
       "", 1, 1},
      {"no records key: an empty page", {json_answer({{"total", 0}})}, "", 0, 0},
      {"code set and no records: a failed attempt, retried, then its message",
       {json_answer({{"code", 500}, {"msg", "系统繁忙"}, {"success", false}})},
       "系统繁忙"},
      {"success false without a message", {json_answer({{"success", false}})}, "店铺毛利统计接口返回错误。"},
      {"a records value that is no list", {json_answer({{"records", "x"}, {"message", "坏了"}})}, "坏了"},
      {"not JSON fails at once", {{200, "<html>502</html>"}}, "店铺毛利统计接口返回非JSON格式，请稍后重试。"},
      {"an HTTP error three times", {{503, "busy"}}, "获取店铺毛利统计失败: 服务暂时不可用（HTTP 503）"},
      {"an HTTP error, then data", {{503, "busy"}, json_answer({{"records", {{{"storeName", "一店"}}}}})}, "", 1, 0},
  };
  for (const auto& c : cases) {
    std::size_t served = 0;
    // Stops at the last answer: with two answers the calls get index 0, 1, 1 and so on, so a
    // single 503 is repeated for each retry.
    auto client = scripted([&](const HttpRequest&) { return c.answers[std::min(served++, c.answers.size() - 1)]; });
    StoreProfitQuery query;
    // Page and limit are left at their defaults; the size of 10 checked below comes from there.
    query.start_date = query.end_date = "2024-05-01";
    if (c.error.empty()) {
      const Json page = fetch_store_profit(*client.client, query);
      EXPECT_EQ(page["records"].size(), c.records) << c.name;
      EXPECT_EQ(page["total"], c.total) << c.name;
      // No answer in the table has a page count, so 1 is filled in, even for an empty page.
      EXPECT_EQ(page["pages"], 1) << c.name;
      EXPECT_EQ(page["size"], 10) << c.name;
      EXPECT_TRUE(page["summary"].is_object()) << c.name;
    } else {
      try {
        fetch_store_profit(*client.client, query);
        // Reached only if the call returns, which would otherwise let an error case pass
        // unnoticed.
        ADD_FAILURE() << c.name << ": no error";
      } catch (const api::ApiError& error) {
        // The whole text is compared because it is the message that callers pass on.
        EXPECT_EQ(std::string(error.what()), c.error) << c.name;
      }
    }
  }
}

TEST(StoreProfitEndpoint, ADayPagesByTheAnnouncedTotalAndFailsWithAFailingPage) {
  const auto page_of = [](const HttpRequest& request) {
    // The & after the number keeps page=1 from matching page=10; any page other than 1 or 2 counts
    // as 3.
    return request.url.find("page=1&") != std::string::npos ? 1 : request.url.find("page=2&") != std::string::npos ? 2 : 3;
  };
  const auto lines = [](int count) {
    Json records = Json::array();
    // salesAmt differs from line to line, so the records of a page are not identical.
    for (int i = 0; i < count; ++i) records.push_back({{"storeName", "店"}, {"salesAmt", i}});
    return records;
  };
  // total 1200 and no page count: three pages of 500.
  auto client = scripted([&](const HttpRequest& request) {
    const int page = page_of(request);
    // 500 + 500 + 200 = 1200, the announced total. As the answer has no page count, it must be
    // worked out: 1200 / 500 rounded up is 3.
    return json_answer({{"records", lines(page < 3 ? 500 : 200)}, {"total", 1200}});
  });
  EXPECT_EQ(_fetch_all_store_profit_for_day(*client.client, "2024-05-01", "S1").size(), 1200u);
  // Exactly three: the total ends the paging, with no extra request to find an empty page.
  EXPECT_EQ(client.transport->requests().size(), 3u);

  // Page 1 succeeds and page 2 keeps failing. The day must then throw and not return the 500 lines
  // already read, which would look like a complete day.
  auto failing = scripted([&](const HttpRequest& request) {
    if (page_of(request) == 2) return HttpResponse{500, "x"};
    return json_answer({{"records", lines(500)}, {"total", 1200}, {"pages", 3}});
  });
  EXPECT_THROW(_fetch_all_store_profit_for_day(*failing.client, "2024-05-01", "S1"), api::ApiError);
}

}  // namespace
}  // namespace tabrix::reports::store_profit
