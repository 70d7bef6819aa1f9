#pragma once
// What the stock file must hold, computed apart from the code under test: records read with
// nlohmann's event reader (which hands over each decimal's text; whole numbers it parses exactly
// and prints back unchanged), cells trimmed, quoted and joined here.
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/json.h"
#include "reports/stock_export/stock_endpoint.h"

namespace tabrix::reports::stock_export::testing {

using Fields = std::map<std::string, std::string>;

// Every record of a JSON array text as field -> text (numbers as written, null as empty).
inline std::vector<Fields> records_with_number_text(const std::string& array_text) {
  struct Reader : nlohmann::json_sax<Json> {
    std::vector<Fields> records;
    std::string current_key;
    int depth = 0;
    void put(std::string text) {
      if (depth == 2) records.back()[current_key] = std::move(text);
    }
    bool null() override { return put(""), true; }
    bool boolean(bool value) override { return put(value ? "true" : "false"), true; }
    bool number_integer(number_integer_t value) override { return put(std::to_string(value)), true; }
    bool number_unsigned(number_unsigned_t value) override { return put(std::to_string(value)), true; }
    bool number_float(number_float_t, const string_t& text) override { return put(text), true; }
    bool string(string_t& value) override { return put(value), true; }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override {
      if (++depth == 2) records.emplace_back();
      return depth <= 2;  // the stock records hold no nested values
    }
    bool key(string_t& name) override { return current_key = name, true; }
    bool end_object() override { return --depth, true; }
    bool start_array(std::size_t) override { return ++depth == 1; }
    bool end_array() override { return --depth, true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
  } reader;
  if (!Json::sax_parse(array_text, &reader)) throw std::runtime_error("raw stock is not an array of flat records");
  return reader.records;
}

inline std::string trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  std::string out = text;
  for (const std::string space : {"\xE3\x80\x80"}) {
    while (out.rfind(space, 0) == 0) out.erase(0, space.size());
    while (out.size() >= space.size() && out.compare(out.size() - space.size(), space.size(), space) == 0)
      out.erase(out.size() - space.size());
  }
  out.erase(0, out.find_first_not_of(blanks));
  out.erase(out.find_last_not_of(blanks) + 1);
  return out;
}

inline std::string cell(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// The file's lines for these records, "合计" records left out.
inline std::string expected_lines(const std::vector<Fields>& records) {
  std::string out;
  for (const auto& record : records) {
    const auto code = record.find("itemCode");
    if (code != record.end() && trim(code->second) == "合计") continue;
    for (std::size_t c = 0; c < kStockColumnCount; ++c) {
      if (c > 0) out += ',';
      const auto found = record.find(stock_columns()[c].field);
      out += cell(found == record.end() ? "" : trim(found->second));
    }
    out += "\r\n";
  }
  return out;
}

inline std::string expected_heading_line() {
  std::string out = "\xEF\xBB\xBF";
  for (std::size_t c = 0; c < kStockColumnCount; ++c) out += (c > 0 ? "," : "") + std::string(stock_columns()[c].heading);
  return out + "\r\n";
}

}  // namespace tabrix::reports::stock_export::testing
