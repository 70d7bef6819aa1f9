// The generated ledger and the endpoints that answer as views of it.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "standin/calendar.h"
#include "standin_client.h"

namespace tabrix::standin {
namespace {

using testing::StandinClient;

// A figure as the service wrote it (number or numeric text; null or missing = 0), in hundredths
// or thousandths: parsed from its text so no binary rounding enters the comparison.
long long scaled(const Json& record, const char* key, int scale) {
  // The value is built from digits alone: with scale 2, "12.5" splits into "12" and "5", the
  // fraction is padded to "50", and "1250" is read as 1250. "-0.05" gives -5.
  if (!record.contains(key) || record[key].is_null()) return 0;
  // A string is read with get, because dump would put quotes around it; a number has to be dumped
  // to get its text.
  const std::string text = record[key].is_string() ? record[key].get<std::string>() : record[key].dump();
  const size_t point = text.find('.');
  std::string digits = text.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  // More decimals than the scale allows is a test failure of its own. The check doesn't stop the
  // function, and the resize below then cuts the surplus digits off.
  EXPECT_LE(fraction.size(), static_cast<size_t>(scale)) << key << "=" << text;
  fraction.resize(static_cast<size_t>(scale), '0');
  const bool negative = !digits.empty() && digits[0] == '-';
  const long long value = std::stoll((negative ? digits.substr(1) : digits) + fraction);
  return negative ? -value : value;
}

bool is_text_figure(const Json& record, const char* key) { return record.contains(key) && record[key].is_string(); }

// The server is built but not started. Tests that read records or the ledger call it directly, and
// those that go through HTTP start it first. Each test gets its own fixture, so a moved clock or a
// voided sale doesn't reach the next one.
class StandinDataTest : public ::testing::Test {
 protected:
  StandinServer server;
  const std::string date = "2024-05-03";
  const std::string& store_id(int index) { return server.merchant().stores()[static_cast<size_t>(index)].id; }
};

TEST_F(StandinDataTest, TheSameSeedGivesTheSameMerchantAndRecords) {
  // Same default options as the fixture's server, so equal answers show that the data follows from
  // the seed and not from the instance.
  StandinServer twin;
  StandinOptions other_seed;
  other_seed.seed = 7;
  StandinServer other(other_seed);
  for (int store : {0, 7, 11}) {
    SCOPED_TRACE(store);
    EXPECT_EQ(server.category_records(store_id(store), date), twin.category_records(store_id(store), date));
    EXPECT_EQ(server.item_summary_records(store_id(store), date), twin.item_summary_records(store_id(store), date));
  }
  EXPECT_EQ(server.merchant().stores()[3].id, twin.merchant().stores()[3].id);
  EXPECT_NE(server.merchant().stores()[3].id, other.merchant().stores()[3].id);
  // Store ids depend on the seed, so the other server is asked with its own id for the same
  // position in the list.
  EXPECT_NE(server.item_summary_records(store_id(1), date),
            other.item_summary_records(other.merchant().stores()[1].id, date));
}

// The category summary, the item summary and the payments of the ledger tell one story.
TEST_F(StandinDataTest, EndpointsAgreeWithTheLedgerAndEachOther) {
  for (const std::string day : {"2024-05-03", "2024-05-04", "2024-02-29"}) {
    for (int store : {0, 4, 11}) {
      SCOPED_TRACE(day + " store " + std::to_string(store));
      auto ledger = server.ledger().day(store, day);
      long long paid = 0, void_amount = 0;
      std::set<std::string> sale_documents;
      for (const auto& doc : ledger->sales) {
        // Payments are summed over documents of every kind, voids included, and this sum is the
        // figure both summaries must reach.
        for (const auto& payment : doc.payments) paid += payment.amount_cents;
        if (doc.kind == DocKind::Void)
          for (const auto& line : doc.lines) void_amount += line.amount_cents;
        // A set, so that a document number is counted once however often it turns up.
        if (doc.kind == DocKind::Sale) sale_documents.insert(doc.number);
      }

      const auto categories = server.category_records(store_id(store), day);
      ASSERT_FALSE(categories.empty());
      // The last record is the total line. The loop below stops just before it, or every amount
      // would be added twice.
      const Json& summary = categories.back();
      ASSERT_EQ(summary["cateName"], "合计");
      long long category_turnover = 0, category_cost = 0;
      for (size_t i = 0; i + 1 < categories.size(); ++i) {
        category_turnover += scaled(categories[i], "totalAmt", 2);
        category_cost += scaled(categories[i], "costAmt", 2);
        // Takings less cost must equal the gain on each line, compared in whole hundredths so that
        // rounding can't hide a difference.
        EXPECT_EQ(scaled(categories[i], "totalAmt", 2) - scaled(categories[i], "costAmt", 2),
                  scaled(categories[i], "gainAmt", 2));
      }
      EXPECT_EQ(category_turnover, paid);
      EXPECT_EQ(scaled(summary, "totalAmt", 2), paid);
      EXPECT_EQ(scaled(summary, "voidAmt", 2), void_amount);
      // Orders count sale documents alone, without voids, and a closed day must report 0. Scale 0
      // reads the count as a plain integer.
      EXPECT_EQ(scaled(summary, "orderCount", 0), static_cast<long long>(ledger->open ? sale_documents.size() : 0));

      long long item_takings = 0, item_cost = 0;
      for (const auto& record : server.item_summary_records(store_id(store), day)) {
        // Subtotal records repeat the amounts of the item records and would inflate both sums.
        if (record["itemName"] == "小计") continue;
        item_takings += scaled(record, "salesPrice", 2);
        item_cost += scaled(record, "costPrice", 2);
      }
      EXPECT_EQ(item_takings, paid);
      // Item costs are compared with the category costs, not with the ledger, so this check ties
      // the two endpoints to each other.
      EXPECT_EQ(item_cost, category_cost);
    }
  }
}

TEST_F(StandinDataTest, AnswersCarryTheAwkwardRecordsClientsMustCope) {
  std::map<std::string, std::set<std::string>> parents_of_name;
  std::map<std::pair<std::string, std::string>, std::set<std::string>> codes_of;
  bool category_texts = false, category_numbers = false, category_nulls = false, category_missing = false;
  bool subtotal = false, code_only = false, nameless = false, no_id_no_code = false, twice = false, blank_vendor = false;
  bool item_texts = false, item_nulls = false;
  // Five days of four stores make twenty store-days. A flag is set as soon as its case turns up in
  // one of them, so the test asks that each oddity occurs somewhere, not everywhere.
  for (const std::string day : {"2024-05-01", "2024-05-02", "2024-05-03", "2024-05-04", "2024-05-05"}) {
    for (int store = 0; store < 4; ++store) {
      for (const auto& r : server.category_records(store_id(store), day)) {
        if (r["cateName"] == "合计") continue;
        parents_of_name[r["cateName"].get<std::string>()].insert(r["parentCate"].get<std::string>());
        // Keyed by parent and name together, because a category name alone can stand under several
        // parents.
        codes_of[{r["parentCate"].get<std::string>(), r["cateName"].get<std::string>()}].insert(r["cateCode"].get<std::string>());
        (is_text_figure(r, "salesAmt") ? category_texts : category_numbers) = true;
        // A null value and a missing key are separate cases for a reader, so each has its own
        // flag; the next line looks for the missing one.
        category_nulls |= r.contains("orderChannel") && r["orderChannel"].is_null();
        category_missing |= !r.contains("voidQty");
      }
      // Starts afresh for each store and day, so a repeat means the same item twice within one
      // answer.
      std::map<std::pair<std::string, std::string>, int> seen;
      for (const auto& r : server.item_summary_records(store_id(store), day)) {
        if (r["itemName"] == "小计") {
          subtotal = true;
          continue;
        }
        // contains comes first because operator[] on a const Json must not be given a key that
        // isn't there.
        const std::string id = r.contains("itemId") && r["itemId"].is_string() ? r["itemId"].get<std::string>() : "";
        const std::string code = r["itemCode"].is_string() ? r["itemCode"].get<std::string>() : "";
        code_only |= id.empty() && !code.empty();
        // Narrower than code_only: the record has a code, but neither an id nor a name.
        nameless |= id.empty() && !code.empty() && r["itemName"] == "";
        no_id_no_code |= id.empty() && code.empty();
        // Records with neither id nor code are left out, as two of them would share an empty key
        // and pass for a repeat. The counter is raised before the comparison, so the second copy
        // sets the flag.
        if (!id.empty() || !code.empty()) twice |= ++seen[{id, code}] == 2;
        const std::string vendor = r["vendorName"].is_string() ? r["vendorName"].get<std::string>() : "";
        // The test for empty text must come first, since front and back need at least one
        // character.
        blank_vendor |= !vendor.empty() && (vendor.front() == ' ' || vendor.back() == ' ');
        item_texts |= is_text_figure(r, "salesPrice");
        item_nulls |= r["lyAmt"].is_null();
      }
    }
  }
  EXPECT_GT(parents_of_name["其他"].size(), 1u) << "one name under several parents";
  EXPECT_EQ((codes_of[{"饮料", "果汁"}].size()), 2u) << "one (parent, name) under two codes";
  EXPECT_TRUE(category_texts && category_numbers && category_nulls && category_missing);
  EXPECT_TRUE(subtotal && code_only && nameless && no_id_no_code && twice && blank_vendor && item_texts && item_nulls);
}

TEST_F(StandinDataTest, TheServiceKnowsNothingOfTheFuture) {
  const auto noon = *local_day_start_ms(date) + 12 * 3600 * 1000LL;
  // Read before the clock is moved, since the same call afterwards answers for the morning alone.
  // The record is copied, so it outlives the temporary list.
  const Json full_day = server.category_records(store_id(1), date).back();
  server.ledger().set_clock([noon] { return noon; });
  const Json morning = server.category_records(store_id(1), date).back();
  // At noon part of the day's sales have happened: fewer than in the full day, but more than none.
  EXPECT_LT(scaled(morning, "salesAmt", 2), scaled(full_day, "salesAmt", 2));
  EXPECT_GT(scaled(morning, "salesAmt", 2), 0);
  const auto tomorrow = server.category_records(store_id(1), next_date(date));
  // For a day not yet reached the category summary still sends its total line, at zero, while the
  // item summary sends nothing.
  ASSERT_EQ(tomorrow.size(), 1u);
  EXPECT_EQ(scaled(tomorrow.back(), "totalAmt", 2), 0);
  EXPECT_TRUE(server.item_summary_records(store_id(1), next_date(date)).empty());
}

TEST_F(StandinDataTest, AnswersForTheStoreTheRequestNames) {
  // Tokens and answers go over HTTP here, so the server needs a port before the client's first
  // request.
  ASSERT_GT(server.start(), 0);
  StandinClient client(server);
  const std::string head = client.token(kHeadUser, kHeadPassword);
  for (int store : {1, 7}) {
    const Json answer = client.get(kCategoryPath, testing::day_params(store_id(store), date), head).json();
    ASSERT_EQ(answer["code"], 0);
    // The direct call returns all records at once; the two are equal as long as the day fits on
    // the single page of up to 2000 that day_params asks for.
    EXPECT_EQ(testing::records_of(answer), server.category_records(store_id(store), date));
  }
  // Without a store parameter the selectbystoresyscode header names the store.
  auto no_store = testing::day_params("", date);
  const Json by_header =
      client.get(kItemSummaryPath, no_store, head, {{"selectbystoresyscode", server.merchant().stores()[5].sys_code}}).json();
  EXPECT_EQ(testing::records_of(by_header), server.item_summary_records(store_id(5), date));

  const std::string branch = client.token(kBranchUser, kBranchPassword);
  // The branch user may read store 2, its own, and is refused store 3 below. The head user read
  // several stores above.
  EXPECT_EQ(client.get(kCategoryPath, testing::day_params(store_id(2), date), branch).json()["code"], 0);
  const Json foreign = client.get(kCategoryPath, testing::day_params(store_id(3), date), branch).json();
  EXPECT_NE(foreign["code"], 0);
  // A refusal must come without a data object, so that a client that ignores the code finds no
  // records to store.
  EXPECT_FALSE(foreign.contains("data") && foreign["data"].is_object());
  EXPECT_NE(client.get(kCategoryPath, testing::day_params("no-such-store", date), head).json()["code"], 0);
  auto bad_window = testing::day_params(store_id(1), date);
  // Index 3 is startDate in the order in which day_params lists its pairs; changing that order
  // would spoil another parameter instead.
  bad_window[3].second = "yesterday";
  EXPECT_NE(client.get(kCategoryPath, bad_window, head).json()["code"], 0);
}

// A server keeps what it built for a window between the pages of a download: after every
// change of the ledger (the clock moved on, a sale voided after the fact, a day made big, a day
// with a bad amount) its answers to the same requests are those of a server that never
// answered before, brought to the same state.
TEST_F(StandinDataTest, RepeatedRequestsFollowEachChangeOfTheLedger) {
  const std::string store = store_id(1);
  const auto noon = *local_day_start_ms(date) + 12 * 3600 * 1000LL;
  const auto evening = noon + 8 * 3600 * 1000LL;
  // Still empty when the list of changes is built. The lambdas capture it by reference and read it
  // when they run, by which time the loop has filled it in.
  std::string voided;
  struct Change {
    const char* name;
    std::function<void(StandinServer&)> apply;
  };
  // The order matters, as each step is applied on top of those before it. The clock functions copy
  // their time because the ledger holds on to them after the outer call has returned.
  const std::vector<Change> changes = {
      {"the clock at noon", [&](StandinServer& s) { s.ledger().set_clock([noon] { return noon; }); }},
      {"the clock in the evening", [&](StandinServer& s) { s.ledger().set_clock([evening] { return evening; }); }},
      {"a sale voided", [&](StandinServer& s) { ASSERT_TRUE(s.ledger().void_sale(1, date, voided)); }},
      {"a big day", [&](StandinServer& s) { s.ledger().set_big_days({date}); }},
      {"a bad amount", [&](StandinServer& s) { s.set_bad_amount_days({date}); }},
  };
  // Returns raw bodies, so a difference in record order or number format counts as well. The same
  // requests in the same order go to both servers.
  const auto answers = [&](StandinServer& s) {
    StandinClient client(s);
    const std::string token = client.token(kHeadUser, kHeadPassword);
    std::vector<std::string> bodies;
    for (const char* path : {kSalesListPath, kItemSummaryPath})
      bodies.push_back(client.get(path, testing::day_params(store, date, 1, 40), token).body);
    // The last page of the documents too: the day's first document is the one a bad amount hits.
    const int last_page = Json::parse(bodies.front()).value("pages", 1);
    // The page number comes from the first body, which is the sales list because that path is
    // first in the loop above. It is worked out anew each time, since a change may add or remove
    // documents.
    bodies.push_back(client.get(kSalesListPath, testing::day_params(store, date, last_page, 40), token).body);
    bodies.push_back(client.get(kStockPath, {{"page", "1"}, {"limit", "5"}, {"storeIds", store}}, token).body);
    return bodies;
  };

  ASSERT_GT(server.start(), 0);
  // Answers once before any change, so the server already holds built windows that the first
  // change has to make stale.
  std::vector<std::string> last = answers(server);
  for (std::size_t n = 0; n < changes.size(); ++n) {
    SCOPED_TRACE(changes[n].name);
    // Chosen once, before the first change is applied, and then used for the server and every twin
    // alike. The times compare correctly as text because date and time have a fixed width. The
    // inner loop has no break, so the last match in list order is kept.
    if (voided.empty()) {
      // A sale the clock has reached in every step (the morning's first).
      for (const auto& record : server.sales_document_records(store, date))
        if (record["salesType"] == "S" && record["salesTime"] < date + " 12:00:00") voided = record["salesNo"];
      ASSERT_FALSE(voided.empty());
    }
    changes[n].apply(server);
    StandinServer twin;
    // The twin gets changes 0 to n before its first request, so it can't hold anything built for
    // an earlier state.
    for (std::size_t k = 0; k <= n; ++k) changes[k].apply(twin);
    ASSERT_GT(twin.start(), 0);
    const auto now = answers(server);
    // Without this check, a change that had no effect would let the comparison with the twin pass
    // while proving nothing.
    EXPECT_NE(now, last) << "the change shows in the answers";
    EXPECT_EQ(now, answers(twin));
    // Each step is measured against the one before it, not against the first answers.
    last = now;
  }
}

}  // namespace
}  // namespace tabrix::standin
