// Out-of-process control of the stand-in (for CLI-level tests and demos): faults,
// paging styles, big days, voided sales, bad amounts, token expiry, the request log and the
// exact records.
#include "standin/server_state.h"

namespace tabrix::standin {

namespace {

// Turns a control request into a call on the running server and answers in JSON. handle_admin cuts
// the route name off the path, parses the body once, then walks a chain of route-and-method
// checks; the matching branch checks the input it needs and makes the call. Successful changes
// answer {"ok": true}, refused input answers 400 with a reason, and a request that matches no
// branch ends in the 404 at the bottom. The two lookup helpers translate request texts into enum
// values and give nullopt for a text they do not know.
Answer ok() { return Answer::json(Json{{"ok", true}}); }
Answer bad(const std::string& error) { return Answer::json(Json{{"ok", false}, {"error", error}}, 400); }

// The match is exact and case-sensitive. A missing style arrives here as an empty text, matches
// nothing and so gets the same 400 as a misspelt one.
std::optional<PagingStyle> paging_style(const std::string& name) {
  if (name == "pages_and_total") return PagingStyle::PagesAndTotal;
  if (name == "total_only") return PagingStyle::TotalOnly;
  if (name == "neither") return PagingStyle::Neither;
  return std::nullopt;
}

// A new shape needs an entry in this table and also its name in the shape route's error text,
// which is written out separately.
std::optional<AnswerShape> answer_shape(const std::string& name) {
  static const std::pair<const char*, AnswerShape> kNames[] = {
      {"as_served", AnswerShape::AsServed},
      {"top_level", AnswerShape::TopLevel},
      {"in_data", AnswerShape::InData},
      {"null_records_beside_data", AnswerShape::NullRecordsBesideData},
      {"total_counts_summary", AnswerShape::TotalCountsSummary},
      {"zero_pages", AnswerShape::ZeroPages},
      {"counts_as_text", AnswerShape::CountsAsText},
  };
  // name is a std::string, so the comparison with the const char* goes by content and not by
  // pointer.
  for (const auto& [text, shape] : kNames) {
    if (name == text) return shape;
  }
  return std::nullopt;
}

}  // namespace

Answer handle_admin(StandinServer& server, StandinServer::Impl&, const RecordedRequest& request) {
  // Only the prefix's length is used here, so the caller must already have matched the prefix
  // itself; substr throws on a path shorter than that.
  const std::string what = request.path.substr(std::string("/__standin/").size());
  // The false argument turns parse exceptions off: text that is not JSON becomes a discarded
  // value, which is not an object. An empty body counts as {}, so a POST without parameters, such
  // as reset, needs no body.
  const Json body = request.body.empty() ? Json::object() : Json::parse(request.body, nullptr, false);
  // Runs before the route is looked up, so a malformed POST body gets 400 even on an unknown
  // route. GET and DELETE skip the check because their branches do not read the body.
  if (request.method == "POST" && !body.is_object()) return bad("body is not a JSON object");

  if (what == "faults" && request.method == "POST") {
    std::string error;
    // The fault is checked before the path, so a request wrong in both reports the fault's error.
    auto fault = Fault::from_json(body, error);
    if (!fault) return bad(error);
    // contains has to come first: body is const, and operator[] on a const Json requires the key
    // to exist.
    if (!body.contains("path") || !body["path"].is_string()) return bad("fault needs a \"path\"");
    server.add_fault(body["path"].get<std::string>(), *fault);
    return ok();
  }
  if (what == "faults" && request.method == "DELETE") {
    server.clear_faults();
    return ok();
  }
  if (what == "paging" && request.method == "POST") {
    auto style = paging_style(body.value("style", std::string()));
    if (!style || !body.contains("path") || !body["path"].is_string())
      return bad("paging needs \"path\" and \"style\" (pages_and_total, total_only, neither)");
    server.set_paging_style(body["path"].get<std::string>(), *style);
    return ok();
  }
  if (what == "shape" && request.method == "POST") {
    auto shape = answer_shape(body.value("shape", std::string()));
    if (!shape || !body.contains("path") || !body["path"].is_string())
      return bad("shape needs \"path\" and \"shape\" (as_served, top_level, in_data, null_records_beside_data, "
                 "total_counts_summary, zero_pages, counts_as_text)");
    server.set_answer_shape(body["path"].get<std::string>(), *shape);
    return ok();
  }
  if (what == "big-days" && request.method == "POST") {
    // Duplicate dates collapse in the set and entries that are not texts are skipped without an
    // error. A request without "dates" hands over an empty set.
    std::set<std::string> dates;
    for (const auto& date : body.value("dates", Json::array()))
      if (date.is_string()) dates.insert(date.get<std::string>());
    server.ledger().set_big_days(std::move(dates));
    return ok();
  }
  if (what == "bad-amount-days" && request.method == "POST") {
    // Reads dates by the same rules as big-days, but the set goes to the server itself and not to
    // its ledger.
    std::set<std::string> dates;
    for (const auto& date : body.value("dates", Json::array()))
      if (date.is_string()) dates.insert(date.get<std::string>());
    server.set_bad_amount_days(std::move(dates));
    return ok();
  }
  if (what == "void-sale" && request.method == "POST") {
    const int store = server.merchant().store_index(body.value("storeId", std::string()));
    // An unknown store gives a negative index, and the short-circuit keeps that index from
    // reaching the ledger. An unknown store and a refused void share one error answer.
    if (store < 0 || !server.ledger().void_sale(store, body.value("date", std::string()),
                                                body.value("salesNo", std::string())))
      return bad("void-sale needs \"storeId\", \"date\" and the \"salesNo\" of a sale of that day");
    return ok();
  }
  if (what == "expire-tokens" && request.method == "POST") {
    server.expire_tokens();
    return ok();
  }
  if (what == "reset" && request.method == "POST") {
    server.reset();
    return ok();
  }
  if (what == "requests" && request.method == "GET") {
    Json out = Json::array();
    const std::string path = request.param("path");
    // Without a path in the query the whole log is answered, otherwise just the requests to that
    // path.
    for (const auto& r : path.empty() ? server.requests() : server.requests_to(path)) out.push_back(r.to_json());
    return Answer::json(out);
  }
  if (what == "requests" && request.method == "DELETE") {
    server.clear_requests();
    return ok();
  }
  if (what == "purchase-plants" && request.method == "POST") {
    const auto kind = plant_kind_of(body.value("kind", std::string()));
    const std::string store = body.value("storeId", std::string()), date = body.value("date", std::string());
    // kind must be tested before it is dereferenced below; empty texts are refused just like
    // missing ones.
    if (!kind || store.empty() || date.empty()) return bad("purchase-plants needs \"kind\", \"storeId\" and \"date\"");
    server.plant_purchase_difference({*kind, store, date});
    return ok();
  }
  if (what == "purchase-plants" && request.method == "DELETE") {
    server.clear_purchase_plants();
    return ok();
  }
  if (what == "records" && request.method == "GET") {
    const std::string kind = request.param("kind"), store = request.param("storeId"), date = request.param("date");
    std::vector<Json> records;
    // Stock comes back as finished JSON text, so it is answered as it stands and leaves before the
    // record vector is used. withZero counts as set only for the exact text "true".
    if (kind == "stock") return {200, server.stock_records_text(store, request.param("withZero") == "true"),
                                 "application/json;charset=UTF-8"};
    // A new kind needs a branch here and its name in the error text at the end of the chain. Note
    // that renamed is switched on by "1", unlike withZero above.
    if (kind == "category") records = server.category_records(store, date);
    else if (kind == "item") records = server.item_summary_records(store, date);
    else if (kind == "vendor-purchase") records = server.vendor_purchase_records(store, date);
    else if (kind == "item-flow") records = server.item_flow_records(store, date, request.param("orderType"));
    else if (kind == "item-profit") records = server.item_profit_records(store, date, request.param("renamed") == "1");
    else if (kind == "store-profit") records = server.store_profit_records(store, date);
    else if (kind == "payment") records = server.payment_flow_records(store, date);
    else if (kind == "sales-list") records = server.sales_document_records(store, date);
    else if (kind == "sales-detail") records = server.sales_line_records(store, date);
    else return bad("kind is category, item, item-profit, store-profit, payment, sales-list, sales-detail, stock, "
                    "vendor-purchase or item-flow");
    // An empty vector is answered as an empty array with status 200, not as an error.
    return Answer::json(Json(records));
  }
  // Also reached by a known route with the wrong method, such as GET on faults.
  return Answer::json(Json{{"ok", false}, {"error", "unknown admin route"}}, 404);
}

}  // namespace tabrix::standin
