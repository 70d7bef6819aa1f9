// The stock endpoint on a scripted transport: what it sends, how it reads answers, how it fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/fake_transport.h"
#include "reports/stock_export/stock_endpoint.h"

namespace tabrix::reports::stock_export {
namespace {

using api::HttpRequest;
using api::HttpResponse;
using api::testing::ScriptedClient;

// A client that gets its session from an installed context, so no login request is sent. The area
// and store codes are Chinese, and the header test expects a question mark for each character: two
// for 杭州, four for 西湖旗舰.
struct Fixture {
  ScriptedClient scripted;
  explicit Fixture(api::testing::FakeTransport::Answer answer) : scripted(std::move(answer)) {
    api::AuthContext context = api::testing::head_store_context();
    context.area_code = "杭州";
    context.store_sys_code = "西湖旗舰";
    scripted.client->install_context(context);
  }
  api::ApiClient& client() { return *scripted.client; }
  // Counts attempts rather than calls, since a retried fetch reaches the transport once per
  // attempt.
  std::size_t requests() const { return scripted.transport->requests().size(); }
};

HttpResponse body(const std::string& text, long status = 200) { return {status, text}; }

// Catches ApiError alone, so comparing the returned text also checks the type: another exception
// escapes and fails the test.
std::string error_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const api::ApiError& error) {
    return error.what();
  }
  return "<no error>";
}

TEST(StockEndpoint, SendsTheBrowserHeadersAndTheQueryInItsOrder) {
  Fixture fixture([](const HttpRequest&) { return body(R"({"code":0,"records":[]})"); });
  fetch_stock_page(fixture.client(), "S9", 3, 1000, 2, false);
  ASSERT_EQ(fixture.requests(), 1u);
  const HttpRequest sent = fixture.scripted.transport->requests().front();
  EXPECT_EQ(sent.method, "GET");
  EXPECT_EQ(sent.timeout, std::chrono::seconds(60));
  EXPECT_EQ(sent.url,
            "https://api.example.test/api/stockController/page?storeIds=S9&param=&stock=false&shop=false&package=false"
            "&brandIds=&cateCode=&vendorIds=&specification=&specificationtext=&categoryname=&optType=&stockNum=null"
            "&tagName=&userDefinedType=null&userDefinedValue=&isExactQry=&excludeGitQty=&status=&startDate=&endDate="
            "&needFields=sortNo%2Coperation%2CstoreName%2CitemCode%2CselfNum%2CitemName%2Cspecification%2CunitName%2C"
            "cateName%2CbrandName%2CvendorName%2CinitStock%2Cqty%2CcostAmt%2CgitQty%2CgitCostAmt%2CreQty%2CreCostAmt%2C"
            "purchasePrice%2CpurchaseSumPrice%2CwholePrice1%2CvipPrice1%2CdeliverPrice%2CretailPrice%2CretailSumPrice%2C"
            "productionDate%2CitemId%2CstoreId%2CimagePath%2CitemName%2CitemCode"
            "&spuCode=null&isExactSpuCodeQry=&page=3&limit=1000");

  // The map sorts the headers by name, so the order they were sent in is not compared. It also
  // merges a repeated name, which is why the length of the sent list is checked separately below.
  std::map<std::string, std::string> headers(sent.headers.begin(), sent.headers.end());
  const std::map<std::string, std::string> expected = {
      {"accept", "application/json, text/plain, */*"},
      {"accept-language", "zh-CN,zh;q=0.9"},
      {"areacode", "\?\?"},
      {"authorization", "Bearer tok123"},
      {"jktranstionid", "keloweb-\?\?\?\?-1700000000123-" + headers["jktranstionid"].substr(27)},
      {"priority", "u=1, i"},
      {"referer", "https://api.example.test/"},
      {"sec-ch-ua", R"("Chromium";v="142", "Google Chrome";v="142", "Not_A Brand";v="99")"},
      {"sec-ch-ua-mobile", "?0"},
      {"sec-ch-ua-platform", "\"Windows\""},
      {"sec-fetch-dest", "empty"},
      {"sec-fetch-mode", "cors"},
      {"sec-fetch-site", "same-origin"},
      {"selectbystoresyscode", "\?\?\?\?"},
      {"user-agent",
       "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/142.0.0.0 Safari/537.36"},
      {"userip", ""},
  };
  EXPECT_EQ(headers, expected);
  EXPECT_THAT(headers["jktranstionid"], ::testing::MatchesRegex("keloweb-\\?\\?\\?\\?-1700000000123-[0-9]{5}"));
  EXPECT_EQ(sent.headers.size(), expected.size()) << "no cache-control, pragma or operator";

  // With the other arguments left out, the query asks for page 1, 500 records and stock=true.
  fetch_stock_page(fixture.client(), "S9");
  EXPECT_THAT(fixture.scripted.transport->requests().back().url, ::testing::HasSubstr("&stock=true&"));
  EXPECT_THAT(fixture.scripted.transport->requests().back().url, ::testing::EndsWith("&page=1&limit=500"));
}

TEST(StockEndpoint, ReadsTheFieldsAsTheAnswerWroteThem) {
  // The first record mixes forms that would change on a detour through a number type: 23 digits
  // that fit no 64-bit integer, more decimals than a double holds, a trailing zero, an exponent.
  // The total is a string, and one element of the list is no object.
  const std::string answer = R"({"code":0,"success":true,"total":"7","size":1000,"current":2,"pages":3,
    "summary":{"qty":5},
    "records":[
      {"sortNo":1,"storeName":" 西湖店 ","itemCode":69012345678901234567890,"selfNum":null,"itemName":"可乐, \"大\"",
       "qty":12.0,"costAmt":0.1000000000000000055511151231257827,"initStock":-3,"gitQty":1e3,
       "reQty":true,"productionDate":{"y":2024},"vendorName":"\u3000鲜丰\t","unknown":"x"},
      "not a record",
      {"itemCode":" 合计 ","qty":99}
    ]})";
  const StockAnswer read = read_stock_answer(answer, 2, 1000);
  ASSERT_EQ(read.kind, api::BodyKind::Accepted);
  const StockPage& page = read.page;
  EXPECT_EQ(page.total, 7);
  EXPECT_EQ(page.pages, 3);
  EXPECT_TRUE(page.pages_given);
  EXPECT_EQ(page.summary, Json({{"qty", 5}}));
  ASSERT_EQ(page.records.size(), 2u) << "a record that is no object is no record";
  EXPECT_EQ(page.record_count, 2u);
  // The check gives the same verdict and counts as the full reading but keeps no records: it
  // counts 2 and leaves the list empty.
  StockPage checked;
  ASSERT_EQ(check_stock_answer(answer, 2, 1000, checked).kind, api::BodyKind::Accepted);
  EXPECT_EQ(checked.record_count, 2u);
  EXPECT_EQ(checked.total, 7);
  EXPECT_EQ(checked.pages, 3);
  EXPECT_TRUE(checked.records.empty());

  // Position c of a record holds the field that stock_columns() names at c, so values can be
  // looked up by field name.
  std::map<std::string, std::string> first;
  for (std::size_t c = 0; c < kStockColumnCount; ++c) first[stock_columns()[c].field] = page.records[0][c];
  EXPECT_EQ(first["sortNo"], "1");
  EXPECT_EQ(first["storeName"], "西湖店");
  EXPECT_EQ(first["itemCode"], "69012345678901234567890");
  EXPECT_EQ(first["selfNum"], "");
  EXPECT_EQ(first["itemName"], "可乐, \"大\"");
  EXPECT_EQ(first["qty"], "12.0");
  EXPECT_EQ(first["costAmt"], "0.1000000000000000055511151231257827");
  EXPECT_EQ(first["initStock"], "-3");
  EXPECT_EQ(first["gitQty"], "1e3");
  EXPECT_EQ(first["reQty"], "true");
  EXPECT_EQ(first["productionDate"], R"({"y":2024})");
  // Trimming comes after the escapes are decoded, and takes off the ideographic space U+3000 as
  // well as the tab.
  EXPECT_EQ(first["vendorName"], "鲜丰");
  EXPECT_EQ(first["specification"], "") << "missing";
  // Position 2 is itemCode. A row of totals still counts as a record at this level; it is the
  // export that leaves it out of the file.
  EXPECT_EQ(page.records[1][2], "合计");

  // Defaults of an answer that gives none of the counts.
  const StockAnswer bare = read_stock_answer(R"({"records":null})", 4, 500);
  // Null records make an empty page, not an error. The limit 500 and page 4 that were asked for
  // fill in the missing size and current. pages becomes 1 with pages_given false, so a caller can
  // tell this default from a count the service sent.
  ASSERT_EQ(bare.kind, api::BodyKind::Accepted);
  EXPECT_EQ(bare.page.total, 0);
  EXPECT_EQ(bare.page.size, 500);
  EXPECT_EQ(bare.page.pages, 1);
  EXPECT_FALSE(bare.page.pages_given);
  EXPECT_EQ(bare.page.current, 4);
  EXPECT_TRUE(bare.page.records.empty());
  EXPECT_EQ(bare.page.summary, Json::object());
}

// The records of a page, all fields of each.
std::vector<std::vector<std::string>> fields_of(const StockPage& page) {
  std::vector<std::vector<std::string>> records;
  for (std::size_t r = 0; r < page.records.size(); ++r) {
    const StockFields fields = page.records[r];
    records.emplace_back(fields.begin(), fields.end());
  }
  return records;
}

// Records shaped like the one before are matched against it rather than read token by token
// (keys of one to four words of eight bytes).
// Every byte of one record is replaced, doubled or dropped in turn: the page must read exactly
// as the same text read token by token (a blank after each record's brace takes every record
// off the quick path), and be refused exactly when it is not JSON.
TEST(StockEndpoint, RecordsOfOneShapeReadAsTheirTokensSay) {
  // The keys and their order are the same in all three while the kinds of value change, for
  // example gitQty true, 0.0 and 1. qty appears twice in each record.
  const std::vector<std::string> records = {
      R"({"sortNo":1,"storeName":"西湖店","itemCode":"6901","qty":12.50,"costAmt":-3e2,"reQty":null,"gitQty":true,"unknown":"x","qty":7,"purchaseSumPrice":1.5,"aFieldNameLongerThanThreeWords":"z"})",
      R"({"sortNo":2,"storeName":" 滨江店","itemCode":"6902","qty":0,"costAmt":1.5E+3,"reQty":false,"gitQty":0.0,"unknown":"","qty":-8,"purchaseSumPrice":2,"aFieldNameLongerThanThreeWords":null})",
      R"({"sortNo":3,"storeName":"萧山店","itemCode":"合计","qty":99,"costAmt":0,"reQty":null,"gitQty":1,"unknown":"y","qty":9,"purchaseSumPrice":3e1,"aFieldNameLongerThanThreeWords":"w"})",
  };
  // Puts after_brace behind the first byte of each record: a blank turns {"sortNo" into {
  // "sortNo", which means the same in JSON. An empty record is passed through as it is, because
  // substr(1) would throw on it.
  const auto page_text = [](const std::vector<std::string>& shown, const std::string& after_brace) {
    std::string text = R"({"code":0,"pages":1,"records":[)";
    for (std::size_t r = 0; r < shown.size(); ++r) {
      text += (r ? "," : "");
      text += shown[r].empty() ? shown[r] : shown[r].substr(0, 1) + after_brace + shown[r].substr(1);
    }
    return text + "]}";
  };
  const StockAnswer clean = read_stock_answer(page_text(records, ""), 1, 1000);
  ASSERT_EQ(clean.kind, api::BodyKind::Accepted);
  ASSERT_EQ(fields_of(clean.page), fields_of(read_stock_answer(page_text(records, " "), 1, 1000).page));
  ASSERT_EQ(clean.page.records.size(), 3u);
  EXPECT_EQ(clean.page.records[0][11], "7") << "the last of a repeated key counts";
  EXPECT_EQ(clean.page.records[1][1], "滨江店");

  // Mostly bytes that carry meaning in JSON: quote, escape, brackets, parts of numbers, first
  // letters of true, false and null. The control character at the end is not allowed raw inside a
  // string.
  const std::string bytes = std::string(" \"\\,:{}[]0-+.eEntfx") + '\x01';
  for (std::size_t changed = 0; changed < records.size(); ++changed) {
    const std::string& record = records[changed];
    // Starts behind the opening brace, because page_text inserts its blank after the first byte.
    // The steps are bytes, not characters, so a change inside 西 leaves broken UTF-8, which has to
    // be refused too.
    for (std::size_t at = 1; at < record.size(); ++at) {
      // Each position gives 41 variants: one drop, 20 replacements and 20 insertions. For the 1 of
      // "sortNo":1, dropping it leaves no value and is refused, replacing it with 0 is accepted,
      // and inserting 0 before it gives 01, which JSON does not allow.
      std::vector<std::string> variants = {record.substr(0, at) + record.substr(at + 1)};
      for (const char byte : bytes) {
        variants.push_back(record.substr(0, at) + byte + record.substr(at + 1));
        variants.push_back(record.substr(0, at) + byte + record.substr(at));
      }
      for (const std::string& variant : variants) {
        std::vector<std::string> shown = records;
        // Changing record 0 or 1 also changes what the next record is matched against, so a shape
        // wrongly carried over shows up in a record that was not touched.
        shown[changed] = variant;
        const std::string text = page_text(shown, "");
        const StockAnswer quick = read_stock_answer(text, 1, 1000);
        const StockAnswer tokens = read_stock_answer(page_text(shown, " "), 1, 1000);
        // Json::accept judges the text independently, so two readings that share the same wrong
        // verdict are still caught.
        ASSERT_EQ(quick.kind, Json::accept(text) ? api::BodyKind::Accepted : api::BodyKind::NotJson) << text;
        ASSERT_EQ(quick.kind, tokens.kind) << text;
        ASSERT_EQ(fields_of(quick.page), fields_of(tokens.page)) << text;
        // The check that decides the next request agrees, counting the records it does not keep.
        StockPage checked;
        ASSERT_EQ(check_stock_answer(text, 1, 1000, checked).kind, quick.kind) << text;
        ASSERT_EQ(checked.record_count, quick.page.records.size()) << text;
        ASSERT_TRUE(checked.records.empty()) << text;
      }
    }
  }
}

TEST(StockEndpoint, TellsErrorsFromPages) {
  struct Case {
    const char* answer;
    api::BodyKind kind;
    const char* message;
  };
  // A code other than zero is an error, whether written 401 or "500"; 0, "0", 0.0 or no code at
  // all is a page. success false is an error even beside a list of records. The message comes from
  // msg or message and is empty when neither is given.
  const Case cases[] = {
      {R"({"code":401,"msg":"登录已过期","success":false,"data":null})", api::BodyKind::Unrecognised, "登录已过期"},
      {R"({"code":"500","message":"系统繁忙"})", api::BodyKind::Unrecognised, "系统繁忙"},
      {R"({"success":false,"records":[]})", api::BodyKind::Unrecognised, ""},
      {R"(["records"])", api::BodyKind::Unrecognised, ""},
      {R"("服务暂不可用")", api::BodyKind::Unrecognised, ""},
      {"<html>502</html>", api::BodyKind::NotJson, ""},
      {R"({"code":0,"records":[]})", api::BodyKind::Accepted, ""},
      {R"({"code":"0","success":true,"records":[]})", api::BodyKind::Accepted, ""},
      {R"({"code":0.0})", api::BodyKind::Accepted, ""},
      {R"({"data":{"records":[{"itemCode":"1"}]}})", api::BodyKind::Accepted, ""},
  };
  for (const auto& c : cases) {
    const StockAnswer read = read_stock_answer(c.answer, 1, 1000);
    EXPECT_EQ(read.kind, c.kind) << c.answer;
    EXPECT_EQ(read.message, c.message) << c.answer;
    EXPECT_TRUE(read.page.records.empty()) << c.answer << ": records are read from the top level only";
    StockPage checked;
    const api::BodyVerdict check = check_stock_answer(c.answer, 1, 1000, checked);
    EXPECT_EQ(check.kind, c.kind) << c.answer;
    EXPECT_EQ(check.message, c.message) << c.answer;
    EXPECT_EQ(checked.record_count, 0u) << c.answer;
  }
}

TEST(StockEndpoint, RetriesFailedAttemptsAndFailsWithTheTextOfTheKind) {
  struct Case {
    const char* name;
    std::function<HttpResponse(const HttpRequest&)> answer;
    std::size_t attempts;
    std::string error;
  };
  // A message from the service is passed on as it is, and an error without one gets a fixed text.
  // HTTP and transport failures get a prefix. All of these are tried 3 times, but an answer that
  // is not JSON ends the call at the first attempt.
  const Case cases[] = {
      {"expired session", [](const HttpRequest&) { return body(R"({"code":401,"msg":"登录已过期"})"); }, 3, "登录已过期"},
      {"error without message", [](const HttpRequest&) { return body(R"({"code":500})"); }, 3, "库存接口返回错误。"},
      {"not an object", [](const HttpRequest&) { return body("[]"); }, 3, "库存接口返回错误。"},
      {"HTTP error", [](const HttpRequest&) { return body("busy", 503); }, 3, "获取门店库存失败: 服务暂时不可用（HTTP 503）"},
      {"transport", [](const HttpRequest&) -> HttpResponse { throw std::runtime_error("Timeout was reached"); }, 3,
       "获取门店库存失败: Timeout was reached"},
      {"not JSON", [](const HttpRequest&) { return body("<html>"); }, 1, "库存接口返回非JSON格式，请稍后重试。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture fixture(c.answer);
    EXPECT_EQ(error_of([&] { fetch_stock_page(fixture.client(), "S1", 1, 1000); }), c.error);
    EXPECT_EQ(fixture.requests(), c.attempts);
    // Pauses fall between attempts: 3 attempts make 2 pauses, a single attempt makes none.
    EXPECT_EQ(fixture.scripted.pauses.size(), c.attempts - 1);
  }

  // A failed attempt followed by a page: the page counts.
  int calls = 0;
  // The lambda holds calls by reference, so calls must outlive this client. The first answer is an
  // error and the second a page, and the fetch returns that page without throwing.
  Fixture recovering([&](const HttpRequest&) {
    return ++calls == 1 ? body(R"({"code":401,"msg":"登录已过期"})") : body(R"({"code":0,"records":[{"qty":1}]})");
  });
  EXPECT_EQ(fetch_stock_page(recovering.client(), "S1").records.size(), 1u);
}

}  // namespace
}  // namespace tabrix::reports::stock_export
