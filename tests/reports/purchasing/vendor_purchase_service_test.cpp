// The vendor purchase service against the in-process stand-in service.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "purchasing_fixture.h"
#include "reports/shared/record_fields.h"
#include "reports/vendor_purchase/vendor_purchase_endpoint.h"
#include "store/number_format.h"

namespace tabrix::reports::vendor_purchase {
namespace {

using store::Decimal;
using testing::dates_between;
using testing::PurchasingStandinTest;

// The sixteen figures summed per (store, vendor id) from the stand-in's raw answers: the total
// lines dropped, a later record of one vendor id replacing the earlier one.
std::map<std::pair<std::string, std::string>, std::map<std::string, Decimal>> expected_sums(
    standin::StandinServer& standin, const std::vector<std::string>& store_ids, const std::vector<std::string>& dates) {
  // These are the raw field names. Each one is summed, though the test below compares only the ten
  // that it pairs with a column.
  const char* fields[] = {"inCount", "qty", "costAmt", "salesAmt", "inCostDiffSalesAmt", "returnQty",
                          "returnAmt", "returnSalesAmt", "sumAmt", "sumQty", "unTaxCostAmt", "costTaxAmt",
                          "unTaxReturnAmt", "returnTaxAmt", "unTaxSumAmt", "sumTaxAmt"};
  std::map<std::pair<std::string, std::string>, std::map<std::string, Decimal>> sums;
  for (const auto& store : store_ids) {
    for (const auto& date : dates) {
      // Collected per day before anything is summed, so that a repeated id replaces within its day
      // and adds only across days: quantities 5 and 7 on one day count as 7, but on two days as
      // 12.
      std::map<std::string, Json> day;
      for (const auto& record : standin.vendor_purchase_records(store, date)) {
        const std::string name = trimmed(record.value("vendorName", Json("")).get<std::string>());
        // A vendor id that is missing or null becomes an empty text, and the record is then kept
        // under its name two lines below. Asking is_string() first avoids the exception that get()
        // would throw on null.
        const std::string id = record.value("vendorId", Json()).is_string() ? record["vendorId"].get<std::string>() : "";
        // The name is already trimmed, so a total line padded with spaces is dropped too, even
        // when it carries an id.
        if (name == "合计" || (id.empty() && name.empty())) continue;
        day[id.empty() ? name : id] = record;
      }
      for (const auto& [id, record] : day) {
        // Summed as decimals, since adding doubles over many days would drift and the cells could
        // no longer be compared for equality.
        for (const char* field : fields) sums[{store, id}][field] += store::_to_decimal(record.value(field, Json()));
      }
    }
  }
  return sums;
}

TEST_F(PurchasingStandinTest, VendorFiguresMatchTheRawAnswersCellByCell) {
  const std::vector<api::StoreRecord> three = {stores_[0], stores_[1], stores_[2]};
  const std::vector<std::string> ids = {store_id(0), store_id(1), store_id(2)};
  std::vector<std::string> progress;
  purchase_->ensure_daily_data("2024-05-01", "2024-05-14", [&](const std::string& text) { progress.push_back(text); },
                               three);
  EXPECT_EQ(progress.back(), "供应商进货汇总下载完成");

  const auto expected = expected_sums(standin_, ids, dates_between("2024-05-01", "2024-05-14"));
  // A page size of 1000 is meant to bring all rows back at once: the loop below sees only this
  // page, while the total counts every aggregated row.
  const Json page = purchase_->get_aggregated_data("2024-05-01", "2024-05-14", ids, 1, 1000);
  // Equal counts, together with the lookup of each record below, show that no vendor is missing
  // and none was added.
  ASSERT_EQ(page["total"].get<std::size_t>(), expected.size());
  bool name_only = false;
  // Pairs the stored column with the raw field it has to equal.
  const std::pair<const char*, const char*> columns[] = {
      {"in_count", "inCount"},   {"qty", "qty"},           {"cost_amt", "costAmt"},
      {"sales_amt", "salesAmt"}, {"return_qty", "returnQty"}, {"return_amt", "returnAmt"},
      {"sum_amt", "sumAmt"},     {"sum_qty", "sumQty"},     {"un_tax_sum_amt", "unTaxSumAmt"},
      {"sum_tax_amt", "sumTaxAmt"}};
  Decimal total_cost;
  for (const auto& record : page["records"]) {
    const auto found = expected.find({record["store_id"], record["vendor_id"]});
    // Has to stop the test, because the iterator is dereferenced in the lines below.
    ASSERT_NE(found, expected.end()) << record.dump();
    for (const auto& [column, field] : columns) {
      EXPECT_EQ(store::_to_decimal(record[column]), found->second.at(field)) << column << " " << record.dump();
    }
    EXPECT_EQ(record["vendor_name"], trimmed(record["vendor_name"].get<std::string>()));
    // A vendor without an id is stored under its name, so the two columns are equal only for such
    // a vendor.
    name_only = name_only || record["vendor_id"] == record["vendor_name"];
    total_cost += found->second.at("costAmt");
  }
  EXPECT_TRUE(name_only);  // the vendor the service knows by name only
  // The summary covers the whole result, so it has to equal the sum of the expected costs of all
  // records visited above.
  EXPECT_EQ(store::_to_decimal(page["summary"]["ttl_cost_amt"]), total_cost);
}

TEST_F(PurchasingStandinTest, EachRequestNamesItsStoreWindowAndTheBrowserHeaders) {
  purchase_->ensure_daily_data("2024-05-02", "2024-05-02", {}, {stores_[1]});
  const auto sent = standin_.requests_to(kVendorPurchasePath);
  // One store and one day that fits on one page make exactly one request.
  ASSERT_EQ(sent.size(), 1u);
  // The day's window is sent in milliseconds of local time, so the expected values are computed
  // here rather than written out as fixed numbers.
  const auto range = store::local_day_range(*store::parse_iso_date("2024-05-02"));
  // Compared as a whole list, so a missing or an additional parameter fails as well. The unused
  // filters are sent with empty values, not left out.
  const standin::NameValueList query = {
      {"storeId", store_id(1)}, {"startTime", std::to_string(range.start_ms)}, {"endTime", std::to_string(range.end_ms)},
      {"vendorId", ""},         {"cateCode", ""},  {"tagName", ""},  {"timeType", "io"},
      {"page", "1"},            {"limit", "200"}};
  EXPECT_EQ(sent[0].query, query);
  const auto& request = sent[0];
  // The values are std::string because some are put together at run time: the base address, the
  // store's system code and the login's own figures.
  const std::pair<const char*, std::string> headers[] = {
      {"accept", "application/json, text/plain, */*"},
      {"accept-language", "zh-CN,zh;q=0.9"},
      {"cache-control", "no-cache"},
      {"pragma", "no-cache"},
      {"priority", "u=1, i"},
      {"referer", standin_.base_url() + "/"},
      {"sec-ch-ua", R"("Google Chrome";v="149", "Chromium";v="149", "Not)A;Brand";v="24")"},
      {"sec-ch-ua-mobile", "?0"},
      {"sec-ch-ua-platform", "\"Windows\""},
      {"sec-fetch-dest", "empty"},
      {"sec-fetch-mode", "cors"},
      {"sec-fetch-site", "same-origin"},
      {"selectbystoresyscode", stores_[1]["storeSysCode"].get<std::string>()},
      {"user-agent",
       "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/149.0.0.0 "
       "Safari/537.36"},
      {"operator", client_->auth().username},
      {"areacode", client_->auth().area_code},
  };
  for (const auto& [name, value] : headers) EXPECT_EQ(request.header(name), value) << name;
  EXPECT_EQ(request.header("authorization"), client_->auth().bearer());
  // rfind with position 0 looks for the text only at the very start, so a result of 0 means the
  // header begins with this prefix. What follows the store's code is left unchecked.
  EXPECT_EQ(request.header("jktranstionid").rfind("keloweb-" + stores_[1]["storeSysCode"].get<std::string>() + "-", 0),
            0u);
}

TEST_F(PurchasingStandinTest, RefusedAndMalformedAnswersLeaveTheDayUnmarked) {
  // A business error on every attempt of the second day: its message, after three attempts.
  purchase_->ensure_daily_data("2024-05-01", "2024-05-01");
  standin_.clear_requests();
  // Each fault lasts exactly as long as its block needs it: three answers for the three attempts
  // here, one for the malformed body below. None is left over for the next block.
  standin_.add_fault(kVendorPurchasePath, {.kind = standin::FaultKind::BusinessError, .times = 3, .msg = "库存服务异常"});
  try {
    purchase_->ensure_daily_data("2024-05-01", "2024-05-02");
    FAIL() << "the refused day must fail";
  } catch (const api::ApiError& error) {
    // The service's own message reaches the caller unchanged.
    EXPECT_STREQ(error.what(), "库存服务异常");
  }
  // All three requests belong to 05-02; a renewed request for the marked 05-01 would raise the
  // count.
  EXPECT_EQ(standin_.requests_to(kVendorPurchasePath).size(), 3u);
  const std::string own = client_->auth().store_id;
  EXPECT_TRUE(purchase_->tables().is_vendor_purchase_day_downloaded(own, "2024-05-01"));
  // Without a marker the day is still due, which is why the next block can ask for it again and
  // get a request sent.
  EXPECT_FALSE(purchase_->tables().is_vendor_purchase_day_downloaded(own, "2024-05-02"));

  standin_.clear_requests();
  // Set for a single answer: a second attempt would get a proper one and the download would
  // succeed, so the failure itself shows that a malformed body is not retried.
  standin_.add_fault(kVendorPurchasePath, {.kind = standin::FaultKind::NotJson, .times = 1});
  try {
    purchase_->ensure_daily_data("2024-05-02", "2024-05-02");
    FAIL() << "a body that is not JSON must fail";
  } catch (const api::ApiError& error) {
    EXPECT_STREQ(error.what(), "供应商进货汇总接口返回非JSON格式，请稍后重试。");
  }
  EXPECT_EQ(standin_.requests_to(kVendorPurchasePath).size(), 1u);  // no further attempt
  EXPECT_FALSE(purchase_->tables().is_vendor_purchase_day_downloaded(own, "2024-05-02"));

  standin_.add_fault(kVendorPurchasePath, {.kind = standin::FaultKind::HttpError, .times = 3, .http_status = 502});
  try {
    purchase_->ensure_daily_data("2024-05-02", "2024-05-02");
    FAIL() << "an HTTP error on every attempt must fail";
  } catch (const api::ApiError& error) {
    // Here the message is built by the client side: a fixed prefix, then the text for the HTTP
    // status.
    EXPECT_STREQ(error.what(), "获取供应商进货汇总失败: 服务网关出错（HTTP 502）");
  }
}

// Both purchasing downloads switch only to a store that has a system code, ask for any other
// store by its id under the current context, and restore the previous store only when it has a
// system code of its own.
TEST_F(PurchasingStandinTest, StoresWithoutASystemCodeAreAskedForByIdUnderTheCurrentContext) {
  const api::AuthContext own = client_->auth();
  // A copy of a real store with its code blanked; the service still knows the store by its id.
  api::StoreRecord no_code = stores_[3];
  no_code["storeSysCode"] = "";
  const std::string code_of_2 = stores_[2]["storeSysCode"].get<std::string>();
  struct Case {
    const char* name;
    std::string own_code;         // the head store's own system code
    std::string code_sent_for_3;  // selectbystoresyscode of the code-less store's request
    std::string store_after;      // the context's store after the run
  };
  // Both runs download store 2 and then store 3, which has no code. In the first the context
  // returns to the head store after store 2, so store 3 is asked for with the head store's code.
  // In the second there is no code to return with, so the request still carries the code of store
  // 2, and the context ends there.
  const std::vector<Case> cases = {
      {"own code kept", own.store_sys_code, own.store_sys_code, own.store_id},
      {"own code empty: the switched store stays", "", code_of_2, store_id(2)},
  };
  // The path serves twice: to pick out the recorded requests, and to choose the marker table to
  // look into.
  const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> downloads = {
      {kVendorPurchasePath, [&](const std::string& day) { purchase_->ensure_daily_data(day, day, {}, {stores_[2], no_code}); }},
      {standin::kItemFlowPath, [&](const std::string& day) { flow_->ensure_daily_data(day, day, "CInReturn", {}, {stores_[2], no_code}); }},
  };
  // Two cases times two downloads use the days 3 to 6, a fresh day for each run, as a marked day
  // would send no request. The date text below has a fixed zero, so the counter must stay below
  // 10.
  int day = 3;
  for (const auto& c : cases) {
    for (const auto& [path, download] : downloads) {
      api::AuthContext context = own;
      context.store_sys_code = c.own_code;
      // Installed anew for each run: the second case leaves the context switched to store 2, and
      // the next run has to start from the head store.
      client_->install_context(context);
      standin_.clear_requests();
      const std::string date = "2024-05-0" + std::to_string(day++);
      download(date);
      const std::string name = std::string(c.name) + " " + path;
      std::vector<standin::RecordedRequest> for_3;
      for (const auto& request : standin_.requests_to(path)) {
        // The run also asks for store 2, whose requests carry that store's own code and have to be
        // left out.
        if (request.param("storeId") == store_id(3)) for_3.push_back(request);
      }
      ASSERT_FALSE(for_3.empty()) << name;
      for (const auto& request : for_3) {
        EXPECT_EQ(request.header("selectbystoresyscode"), c.code_sent_for_3) << name;
        const std::string code_part = c.code_sent_for_3.empty() ? "000000" : c.code_sent_for_3;
        EXPECT_EQ(request.header("jktranstionid").rfind("keloweb-" + code_part + "-", 0), 0u) << name;
      }
      EXPECT_EQ(client_->auth().store_id, c.store_after) << name;
      // The day is marked under store 3's own id, although the request was sent in the context of
      // another store. The std::string makes the path comparison one of texts.
      EXPECT_TRUE(db_->query_value(std::string("SELECT COUNT(*) FROM ") +
                                       (path == std::string(kVendorPurchasePath) ? "vendor_purchase_downloads"
                                                                                 : "item_flow_downloads") +
                                       " WHERE store_id = ? AND download_date = ?",
                                   {store_id(3), date})
                      .as_integer() > 0)
          << name;
    }
  }
  client_->install_context(own);
}

TEST_F(PurchasingStandinTest, ABranchStoreDownloadsItsOwnStoreWithoutASwitch) {
  // A branch account passes its own store as a one-store list: no switch (it may not switch).
  api::ApiClient branch(client_->settings());
  // Replaces the client's pauses with nothing, so that the test does not wait.
  branch.set_pause_function([](std::chrono::milliseconds) {});
  branch.login(standin::kBranchUser, standin::kBranchPassword);
  const api::AuthContext own = branch.auth();
  VendorPurchaseDataService service(branch, *db_);
  service.set_today(testing::june_30);
  service.ensure_daily_data("2024-05-04", "2024-05-04", {},
                            {Json{{"id", own.store_id}, {"storeName", own.store_name}, {"storeSysCode", own.store_sys_code}}});
  EXPECT_TRUE(service.tables().is_vendor_purchase_day_downloaded(own.store_id, "2024-05-04"));
}

TEST_F(PurchasingStandinTest, AVendorThatVanishesIsGoneAfterTheRedownload) {
  const std::string own = client_->auth().store_id;
  // A day with receipts from more than one vendor.
  std::string date;
  for (const auto& day : dates_between("2024-05-01", "2024-05-31")) {
    // One of the raw records may be the total line, so three are asked for to have two vendors
    // left. One can then vanish without emptying the day.
    if (standin_.vendor_purchase_records(own, day).size() >= 3) {
      date = day;
      break;
    }
  }
  ASSERT_FALSE(date.empty());
  purchase_->ensure_daily_data(date, date);
  const auto before = purchase_->get_aggregated_data(date, date)["total"].get<int>();
  standin_.plant_purchase_difference({standin::PlantKind::VanishedVendor, own, date});
  purchase_->ensure_daily_data(date, date);  // marked: nothing fetched
  EXPECT_EQ(purchase_->get_aggregated_data(date, date)["total"].get<int>(), before);
  purchase_->force_redownload_data(date, date);
  // The new download replaces the day as a whole. If it only updated the vendors it received, the
  // vanished one would stay and the total would not fall.
  EXPECT_EQ(purchase_->get_aggregated_data(date, date)["total"].get<int>(), before - 1);
}

}  // namespace
}  // namespace tabrix::reports::vendor_purchase
