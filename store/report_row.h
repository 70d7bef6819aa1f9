#pragma once
// One line of a report as a data service returns it, a screen shows it, a CSV file
// holds it and the CLI and AI bridge print it: (heading, text) pairs in display
// order. Headings are the report's Chinese column headings; texts are already
// formatted (numbers through _format_number).
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tabrix::store {

class ReportRow {
 public:
  using Field = std::pair<std::string, std::string>;

  ReportRow() = default;
  ReportRow(std::initializer_list<Field> fields) {
    for (const auto& [heading, text] : fields) set(heading, text);
  }

  // Replaces the text of an existing heading in place, or appends the heading.
  void set(std::string_view heading, std::string text) {
    for (auto& field : fields_) {
      if (field.first == heading) {
        field.second = std::move(text);
        return;
      }
    }
    fields_.emplace_back(std::string(heading), std::move(text));
  }
  // The text under a heading; empty text when the row has no such heading.
  const std::string& get(std::string_view heading) const {
    static const std::string kEmpty;
    for (const auto& field : fields_) {
      if (field.first == heading) return field.second;
    }
    return kEmpty;
  }
  bool contains(std::string_view heading) const {
    for (const auto& field : fields_) {
      if (field.first == heading) return true;
    }
    return false;
  }
  std::vector<std::string> headings() const {
    std::vector<std::string> names;
    names.reserve(fields_.size());
    for (const auto& field : fields_) names.push_back(field.first);
    return names;
  }

  const std::vector<Field>& fields() const { return fields_; }
  std::size_t size() const { return fields_.size(); }
  bool empty() const { return fields_.empty(); }
  auto begin() const { return fields_.begin(); }
  auto end() const { return fields_.end(); }
  friend bool operator==(const ReportRow&, const ReportRow&) = default;

 private:
  std::vector<Field> fields_;
};

}  // namespace tabrix::store
