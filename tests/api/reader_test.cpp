// The retry rule and the paged-list reader every report endpoint shares.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "fake_transport.h"

namespace tabrix::api {
namespace {
using testing::FakeTransport;
using testing::ScriptedClient;
using ::testing::HasSubstr;
using ::testing::Not;

// A spec with recognisable texts, so a test can tell which field an error or log line came from.
// Paging rule and records place keep their defaults; tests about those set them on the returned
// copy.
EndpointSpec report_spec() {
  EndpointSpec spec;
  spec.path = "/order/report";
  spec.log_tag = "[请求测试数据]";
  spec.failure_prefix = "获取测试数据失败";
  spec.non_json_text = "测试接口返回非JSON格式，请稍后重试。";
  spec.default_error = "测试接口返回错误。";
  spec.anomaly_tag = "[测试数据返回异常]";
  spec.non_object_tag = "[测试数据返回非JSON]";
  return spec;
}

// The returned function is called by the reader with each page number. The limit is also passed to
// fetch_paged separately, and the two must agree, because the reader judges by it whether a page
// was full.
PageParams page_params(int limit) {
  return [limit](int page) { return NameValues{{"page", std::to_string(page)}, {"limit", std::to_string(limit)}}; };
}

// Expects page= in the URL. stoi stops at the first character that is not a digit, so
// "page=2&limit=10" gives 2.
int page_of(const HttpRequest& request) {
  const auto at = request.url.find("page=");
  return std::stoi(request.url.substr(at + 5));
}

// Consecutive ids make lost, repeated or reordered records visible: records(3, 2) holds ids 3 and
// 4.
Json records(int from, int count) {
  Json list = Json::array();
  for (int i = 0; i < count; ++i) list.push_back({{"id", from + i}});
  return list;
}

std::vector<int> ids(const PagedResult& result) {
  std::vector<int> out;
  for (const auto& record : result.records) out.push_back(record["id"].get<int>());
  return out;
}

// A scripted client that is already logged in, so requests have a domain and a token without a
// login request appearing among those recorded.
struct Fixture {
  ScriptedClient scripted;
  explicit Fixture(FakeTransport::Answer answer) : scripted(std::move(answer)) {
    scripted.client->install_context(testing::head_store_context());
  }
  ApiClient& client() { return *scripted.client; }
};

// One call makes at most three attempts with a two-second pause between them, so three requests
// leave two pauses. No pause follows the last failure.
TEST(RetryRule, TransportFailuresAreRetriedTwiceThenFailWithThePrefix) {
  Fixture fixture([](const HttpRequest&) -> HttpResponse { throw std::runtime_error("Operation timed out"); });
  ::testing::internal::CaptureStdout();
  try {
    fixture.client().request_json(report_spec(), {{"startDate", "1"}});
    ADD_FAILURE();
  } catch (const ApiError& error) {
    EXPECT_EQ(std::string(error.what()), "获取测试数据失败: Operation timed out");
  }
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(fixture.scripted.transport->requests().size(), 3u);
  // Recorded pauses show the waiting rule without the test taking four seconds.
  EXPECT_THAT(fixture.scripted.pauses, ::testing::ElementsAre(std::chrono::seconds(2), std::chrono::seconds(2)));
  // One request line per attempt, the token never in clear.
  EXPECT_THAT(log, HasSubstr(R"([请求测试数据] url=https://api.example.test/order/report params={"startDate":"1"} headers={"Authorization":"***")"));
  EXPECT_THAT(log, Not(HasSubstr("tok123")));
  size_t lines = 0;
  // Searches on from one byte past each hit and so counts every tag in the output; three tags
  // match the three attempts.
  for (size_t at = log.find("[请求测试数据]"); at != std::string::npos; at = log.find("[请求测试数据]", at + 1)) ++lines;
  EXPECT_EQ(lines, 3u);
}

TEST(RetryRule, AnswersAfterARetryAndTellsEachFailure) {
  struct Case {
    const char* name;
    std::vector<HttpResponse> answers;
    std::string expected_error;  // empty: success
    size_t attempts;
  };
  // HTTP errors and JSON of an unexpected shape are retried, and the error reported belongs to the
  // last attempt: 500, 500, 404 ends in the 404 text. A body that is not JSON stops after one
  // request. For unexpected shapes the text comes from msg, then message, then the spec's default,
  // without the failure prefix.
  const std::vector<Case> cases = {
      {"http error then ok", {{503, ""}, {200, R"({"records":[]})"}}, "", 2},
      {"http errors to the end", {{500, ""}, {500, ""}, {404, ""}}, "获取测试数据失败: 服务接口不存在（HTTP 404）", 3},
      {"not json fails at once", {{200, "<html>"}}, "测试接口返回非JSON格式，请稍后重试。", 1},
      // Read as a tree, copied and logged, an answer this deep would exhaust the stack.
      {"nested far too deep fails as not json",
       {{200, R"({"code":0,"records":[)" + std::string(100000, '[') + std::string(100000, ']') + "]}"}},
       "测试接口返回非JSON格式，请稍后重试。", 1},
      {"unrecognised, msg", {{200, R"({"code":1,"msg":"x"})"}, {200, R"({"code":1,"msg":"x"})"}, {200, R"({"code":1,"msg":"x"})"}}, "x", 3},
      {"unrecognised, message", {{200, "[]"}, {200, "[]"}, {200, R"({"code":1,"message":"y"})"}}, "y", 3},
      {"unrecognised, default", {{200, "5"}, {200, "5"}, {200, R"({"records":{}})"}}, "测试接口返回错误。", 3},
  };
  for (const auto& c : cases) {
    size_t next = 0;
    // Answers are handed out in order. One request too many makes at() throw, so an unexpected
    // retry cannot pass unnoticed.
    Fixture fixture([&](const HttpRequest&) { return c.answers.at(next++); });
    std::string error;
    ::testing::internal::CaptureStdout();
    try {
      fixture.client().fetch_paged(report_spec(), page_params(10), 10);
    } catch (const ApiError& e) {
      // error stays empty on success, which is how a row without an expected error is checked.
      error = e.what();
    }
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(error, c.expected_error) << c.name;
    EXPECT_EQ(fixture.scripted.transport->requests().size(), c.attempts) << c.name;
    // This row passes through both log forms: the arrays are logged under the non-object tag with
    // their raw body, the final object under the anomaly tag as a payload.
    if (std::string(c.name) == "unrecognised, message") {
      EXPECT_THAT(log, HasSubstr("[测试数据返回非JSON] status=200 body=[]"));
      EXPECT_THAT(log, HasSubstr(R"([测试数据返回异常] status=200 payload={"code":1,"message":"y"})"));
    }
  }
}

// Serves `per_page` pages from a map page -> answer; unknown pages answer an empty list.
FakeTransport::Answer pages(std::map<int, Json> answers) {
  // The map is moved into the closure, so the answer function does not depend on the caller's
  // copy.
  return [answers = std::move(answers)](const HttpRequest& request) {
    const auto it = answers.find(page_of(request));
    // An empty list rather than an exception for unknown pages: asking too far then shows up in
    // the requested pages instead of as a transport failure.
    return testing::json_answer(it == answers.end() ? Json{{"records", Json::array()}} : it->second);
  };
}

TEST(PagedReader, FollowsThePageCountOrTheTotal) {
  struct Case {
    const char* name;
    std::map<int, Json> answers;
    int limit;
    std::vector<int> expected_ids;
    std::vector<int> requested_pages;
  };
  // A page count decides first, even as text ("3") or inside data. Otherwise the total does: 5
  // records at 2 a page need pages 1 to 3, and all six records served are kept, not cut to the
  // total. With neither, a full page leads to another request and a short or empty page ends the
  // list. In the last row -1e300 is ignored, so page 1 with 2 of 2 records leads to page 2, whose
  // single record ends it.
  const std::vector<Case> cases = {
      {"single page", {{1, {{"records", records(1, 2)}, {"total", 2}}}}, 10, {1, 2}, {1}},
      {"code 0 without records is empty", {{1, {{"code", 0}}}}, 10, {}, {1}},
      {"page count inside data",
       {{1, {{"data", {{"records", records(1, 2)}, {"pages", "3"}}}}},
        {2, {{"data", {{"records", records(3, 2)}}}}},
        {3, {{"records", records(5, 1)}}}},
       2, {1, 2, 3, 4, 5}, {1, 2, 3}},
      {"page count: a page without a list adds nothing",
       {{1, {{"records", records(1, 1)}, {"totalPages", 3}}}, {2, {{"code", 0}}}, {3, {{"records", records(9, 1)}}}},
       1, {1, 9}, {1, 2, 3}},
      {"total beyond the first page", {{1, {{"records", records(1, 2)}, {"totalCount", 5}}}, {2, {{"records", records(3, 2)}}}, {3, {{"records", records(5, 2)}}}},
       2, {1, 2, 3, 4, 5, 6}, {1, 2, 3}},
      {"stops when the total is reached", {{1, {{"records", records(1, 2)}, {"total", 4}}}, {2, {{"records", records(3, 2)}}}},
       2, {1, 2, 3, 4}, {1, 2}},
      {"full page without total, then a short one",
       {{1, {{"records", records(1, 2)}}}, {2, {{"records", records(3, 2)}}}, {3, {{"records", records(5, 1)}}}},
       2, {1, 2, 3, 4, 5}, {1, 2, 3}},
      {"full page without total, then an empty one", {{1, {{"records", records(1, 2)}}}}, 2, {1, 2}, {1, 2}},
      // A count no whole number holds is no count: the total decides.
      {"page count beyond any whole number",
       {{1, {{"records", records(1, 2)}, {"pages", 1e300}, {"total", 3}}}, {2, {{"records", records(3, 1)}}}},
       2, {1, 2, 3}, {1, 2}},
      {"total beyond any whole number",
       {{1, {{"records", records(1, 2)}, {"total", -1e300}}}, {2, {{"records", records(3, 1)}}}}, 2, {1, 2, 3}, {1, 2}},
  };
  for (const auto& c : cases) {
    Fixture fixture(pages(c.answers));
    ::testing::internal::CaptureStdout();
    const PagedResult result = fixture.client().fetch_paged(report_spec(), page_params(c.limit), c.limit);
    ::testing::internal::GetCapturedStdout();
    // The ids are compared in order, so pages must also be joined in the order they were
    // requested.
    EXPECT_EQ(ids(result), c.expected_ids) << c.name;
    std::vector<int> requested;
    for (const auto& request : fixture.scripted.transport->requests()) requested.push_back(page_of(request));
    // Checks the cost as well as the result: a superfluous request fails the row even when it adds
    // no record.
    EXPECT_EQ(requested, c.requested_pages) << c.name;
  }
}

// The id is made once per fetch_paged call and reused for later pages and retries, so all requests
// of one read can be tied together.
TEST(PagedReader, OneTransactionIdForEveryPageAndAttempt) {
  int calls = 0;
  Fixture fixture([&](const HttpRequest& request) {
    ++calls;
    // Call 1 is page 1, call 2 is page 2 failing, and call 3 is page 2 again, which gives the
    // three requests expected below.
    if (calls == 2) return HttpResponse{500, ""};
    return testing::json_answer({{"records", records(page_of(request), 1)}, {"pages", 2}});
  });
  ::testing::internal::CaptureStdout();
  fixture.client().fetch_paged(report_spec(), page_params(1), 1);
  ::testing::internal::GetCapturedStdout();
  const auto requests = fixture.scripted.transport->requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& request : requests) {
    EXPECT_EQ(testing::header(request, "jktranstionid"), testing::header(requests[0], "jktranstionid"));
  }
}

// A later page that fails must never leave a day looking complete.
TEST(PagedReader, ALaterPageIsRetriedAndFailsTheWholeCallWhenItKeepsFailing) {
  // Runs once with an announced count of 3 pages and once without any count, where full pages of 2
  // lead on and the single record of page 3 ends the list.
  for (const bool by_page_count : {true, false}) {
    int page_two_failures = 0;
    auto answer = [&](int failures_allowed) {
      // failures_allowed is copied because the outer call has returned by the time requests
      // arrive. page_two_failures is shared by reference so that it counts across attempts.
      return [&, failures_allowed](const HttpRequest& request) -> HttpResponse {
        const int page = page_of(request);
        if (page == 2 && page_two_failures < failures_allowed) {
          ++page_two_failures;
          throw std::runtime_error("Connection reset by peer");
        }
        // Ids start at ten times the page number: pages 1, 2 and 3 give 10 and 11, 20 and 21, then
        // 30.
        Json body = {{"records", records(page * 10, page == 3 ? 1 : 2)}};
        if (by_page_count) body["pages"] = 3;
        return testing::json_answer(body);
      };
    };

    // Two failures use up two attempts and the third succeeds, so nothing is missing and two
    // pauses are recorded.
    Fixture recovering(answer(2));
    ::testing::internal::CaptureStdout();
    const PagedResult result = recovering.client().fetch_paged(report_spec(), page_params(2), 2);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(ids(result), (std::vector<int>{10, 11, 20, 21, 30})) << by_page_count;
    EXPECT_EQ(recovering.scripted.pauses.size(), 2u);

    // Both clients share the counter; without this reset the next one would start with its
    // failures already spent.
    page_two_failures = 0;
    // Three failures use up every attempt for page 2, so the call throws although page 1 was read.
    Fixture failing(answer(3));
    ::testing::internal::CaptureStdout();
    try {
      failing.client().fetch_paged(report_spec(), page_params(2), 2);
      ADD_FAILURE() << "a missing page was accepted";
    } catch (const ApiError& error) {
      EXPECT_EQ(std::string(error.what()), "获取测试数据失败: Connection reset by peer");
    }
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(log, HasSubstr("[分页查询] 获取第 2 页失败: Connection reset by peer"));
    EXPECT_EQ(failing.scripted.pauses.size(), 2u);
    // Page 3 is never asked for once page 2 is lost.
    for (const auto& request : failing.scripted.transport->requests()) EXPECT_NE(page_of(request), 3);
  }
}

// HTTP status 200 does not make a page valid. The code 500 in the body is treated as a failed
// attempt and retried twice, then the service's msg becomes the error. Skipping the page would
// return page 1 as if it were the whole list.
TEST(PagedReader, ALaterPageWithAnErrorBodyFailsTheWholeCall) {
  Fixture fixture([](const HttpRequest& request) -> HttpResponse {
    if (page_of(request) == 2) return testing::json_answer({{"code", 500}, {"msg", "系统繁忙"}, {"data", nullptr}});
    return testing::json_answer({{"code", 0}, {"records", records(1, 2)}, {"pages", 2}});
  });
  ::testing::internal::CaptureStdout();
  try {
    fixture.client().fetch_paged(report_spec(), page_params(2), 2);
    ADD_FAILURE() << "a page that answered an error was skipped";
  } catch (const ApiError& error) {
    EXPECT_EQ(std::string(error.what()), "系统繁忙");
  }
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(fixture.scripted.pauses.size(), 2u);
}

// Each endpoint names its paging rule; a one-page day costs one request under every rule,
// whether or not the service counts its summary line (id 0) in the total.
TEST(PagedReader, EachPagingRuleAsksForExactlyThePagesItNeeds) {
  // The line some services add to a list. keep_record drops it by its id, so it never appears in
  // the expected ids, but it can still count towards a total.
  const Json summary = {{"id", 0}};
  auto with_summary = [&](Json list) {
    list.push_back(summary);
    return list;
  };
  struct Case {
    const char* name;
    PagingRule rule;
    RecordsAt at;
    std::map<int, Json> answers;
    int limit;
    std::vector<int> expected_ids;
    std::vector<int> requested_pages;
  };
  using R = PagingRule;
  const RecordsAt top = RecordsAt::TopLevelElseData;
  // The first three rows show the difference in counting. Page 1 has 3 raw records, 2 of them
  // kept. PageCountElseTotal stops at a total of 3 or 2, while PageCountElseTotalOfKept sees 2 of
  // 3 and asks for page 2. UntilPageCount lets a positive page count overrule the total, takes 0
  // pages as no count, and stops early when a page has no kept record. UntilPageCountOrTotal also
  // stops at the total: 2 of 2 records end the list although 3 pages are announced.
  const std::vector<Case> cases = {
      {"total counts the summary line", R::PageCountElseTotal, top,
       {{1, {{"records", with_summary(records(1, 2))}, {"total", 3}}}}, 10, {1, 2}, {1}},
      {"total leaves the summary line out", R::PageCountElseTotal, top,
       {{1, {{"records", with_summary(records(1, 2))}, {"total", 2}}}}, 10, {1, 2}, {1}},
      {"kept records against a total without the summary line", R::PageCountElseTotalOfKept, top,
       {{1, {{"records", with_summary(records(1, 2))}, {"total", 3}}}, {2, {{"records", records(3, 1)}}}}, 10,
       {1, 2, 3}, {1, 2}},
      {"until page count: one page", R::UntilPageCount, top,
       {{1, {{"records", with_summary(records(1, 2))}, {"pages", 1}, {"total", 3}}}}, 10, {1, 2}, {1}},
      {"until page count: no pages, a total counting the summary line", R::UntilPageCount, top,
       {{1, {{"records", with_summary(records(1, 2))}, {"total", "3"}}}}, 10, {1, 2}, {1}},
      {"until page count: three announced pages", R::UntilPageCount, top,
       {{1, {{"records", records(1, 2)}, {"pages", 3}}}, {2, {{"records", records(3, 2)}}}, {3, {{"records", records(5, 1)}}}},
       2, {1, 2, 3, 4, 5}, {1, 2, 3}},
      {"until page count: zero pages give way to the total", R::UntilPageCount, top,
       {{1, {{"records", records(1, 2)}, {"pages", 0}, {"total", 5}}}, {2, {{"records", records(3, 2)}}},
        {3, {{"records", records(5, 1)}}}},
       2, {1, 2, 3, 4, 5}, {1, 2, 3}},
      {"until page count: an empty page ends the list", R::UntilPageCount, top,
       {{1, {{"records", records(1, 2)}, {"pages", 3}}}, {2, {{"records", Json::array({summary})}}}}, 2, {1, 2}, {1, 2}},
      {"until page count: records null beside a data list", R::UntilPageCount, RecordsAt::TopLevelElseDataWhenNull,
       {{1, {{"code", 0}, {"records", nullptr}, {"pages", 1}, {"total", 0},
             {"data", {{"records", records(1, 2)}, {"pages", 2}, {"total", 3}}}}},
        {2, {{"records", nullptr}, {"data", {{"records", records(3, 1)}, {"pages", 2}}}}}},
       2, {1, 2, 3}, {1, 2}},
      {"until count or total: the total ends before the page count", R::UntilPageCountOrTotal, top,
       {{1, {{"records", records(1, 2)}, {"pages", 3}, {"total", 2}}}}, 2, {1, 2}, {1}},
      {"until count or total: no pages, the total over two pages", R::UntilPageCountOrTotal, top,
       {{1, {{"records", records(1, 2)}, {"total", 3}}}, {2, {{"records", records(3, 1)}, {"total", 3}}}}, 2,
       {1, 2, 3}, {1, 2}},
      {"until count or total: a total counting the summary line", R::UntilPageCountOrTotal, top,
       {{1, {{"records", with_summary(records(1, 2))}, {"total", 3}}}}, 10, {1, 2}, {1}},
  };
  for (const auto& c : cases) {
    EndpointSpec spec = report_spec();
    spec.paging = c.rule;
    spec.records_at = c.at;
    // Runs against every record, so each scripted record needs an id.
    spec.keep_record = [](const Json& record) { return record["id"] != 0; };
    Fixture fixture(pages(c.answers));
    ::testing::internal::CaptureStdout();
    const PagedResult result = fixture.client().fetch_paged(spec, page_params(c.limit), c.limit);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(ids(result), c.expected_ids) << c.name;
    std::vector<int> requested;
    for (const auto& request : fixture.scripted.transport->requests()) requested.push_back(page_of(request));
    EXPECT_EQ(requested, c.requested_pages) << c.name;
  }
}

// Where each endpoint finds its list, and which answers without one are an empty day (one
// request) or a failed attempt (three requests, then the error): a silent empty day is lost data.
TEST(PagedReader, EachRecordsRuleTellsAListFromAnEmptyDayFromAFailure) {
  // List and Empty both return normally after one request; Failed means that all three attempts
  // were refused.
  enum Outcome { List, Empty, Failed };
  struct Case {
    RecordsAt at;
    Json answer;
    Outcome outcome;
  };
  using A = RecordsAt;
  const Json list = records(1, 2);
  // TopLevel ignores a list inside data and calls that day empty, but refuses a null records
  // field. TopLevelElseData looks into data and takes code 0 without a list as empty; without that
  // code the answer fails, and success false fails even beside a list. TopLevelElseDataWhenNull is
  // strict about absence: an empty array is an empty day, while no list in either place is a
  // failure.
  const std::vector<Case> cases = {
      {A::TopLevel, {{"records", list}}, List},
      {A::TopLevel, {{"msg", "无数据"}}, Empty},
      {A::TopLevel, {{"code", 0}, {"records", nullptr}}, Failed},
      {A::TopLevel, {{"code", 0}, {"data", {{"records", list}}}}, Empty},
      {A::TopLevel, {{"code", 500}, {"msg", "x"}}, Failed},
      {A::TopLevelElseData, {{"code", 0}, {"data", {{"records", list}}}}, List},
      {A::TopLevelElseData, {{"code", 0}, {"records", nullptr}}, Empty},
      {A::TopLevelElseData, {{"code", 0}}, Empty},
      {A::TopLevelElseData, {{"msg", "x"}}, Failed},
      {A::TopLevelElseData, {{"code", 0}, {"success", false}, {"records", list}}, Failed},
      {A::TopLevelElseDataWhenNull, {{"code", 0}, {"records", nullptr}, {"data", {{"records", list}}}}, List},
      {A::TopLevelElseDataWhenNull, {{"data", {{"records", list}}}}, List},
      {A::TopLevelElseDataWhenNull, {{"code", 0}, {"records", Json::array()}}, Empty},
      {A::TopLevelElseDataWhenNull, {{"code", 0}}, Failed},
      {A::TopLevelElseDataWhenNull, {{"code", 0}, {"records", nullptr}, {"data", {{"records", nullptr}}}}, Failed},
  };
  for (const auto& c : cases) {
    EndpointSpec spec = report_spec();
    spec.records_at = c.at;
    // None of the answers has a page count or total, and two records are far below the limit of
    // 10, so paging adds no request. The number of requests is therefore the number of attempts.
    spec.paging = PagingRule::UntilPageCount;
    Fixture fixture([&](const HttpRequest&) { return testing::json_answer(c.answer); });
    ::testing::internal::CaptureStdout();
    std::vector<int> got;
    bool failed = false;
    try {
      got = ids(fixture.client().fetch_paged(spec, page_params(10), 10));
    } catch (const ApiError&) {
      // got is still empty here, because the exception leaves before the assignment; the
      // comparison with an empty expected list holds for Failed rows too.
      failed = true;
    }
    ::testing::internal::GetCapturedStdout();
    // The same answer appears under several rules, so the rule's number is needed to identify a
    // failing row.
    const std::string name = c.answer.dump() + " at " + std::to_string(static_cast<int>(c.at));
    EXPECT_EQ(failed, c.outcome == Failed) << name;
    const std::vector<int> expected = c.outcome == List ? std::vector<int>{1, 2} : std::vector<int>{};
    EXPECT_EQ(got, expected) << name;
    EXPECT_EQ(fixture.scripted.transport->requests().size(), c.outcome == Failed ? 3u : 1u) << name;
  }
}

}  // namespace
}  // namespace tabrix::api
