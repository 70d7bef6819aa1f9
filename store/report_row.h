#pragma once
// One line of a report as a data service returns it, a screen shows it, a CSV file
// holds it and the CLI and AI bridge print it: (heading, text) pairs in display
// order. Headings are the report's Chinese column headings; texts are already
// formatted (numbers through _format_number).
//
// The headings live in a list the rows share: the rows of one result made from one
// heading list hold only their texts, so a month of order lines keeps each heading
// once, not once per row. A row changes its own copy of the list only when a heading
// is added while the list is shared (copy on write); rows that gain the same heading
// one after another share the extended list again.
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tabrix::store {

class ReportRow {
 public:
  using Headings = std::vector<std::string>;
  // A (heading, text) pair as iterating a row yields it.
  using Field = std::pair<const std::string&, const std::string&>;

  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Field;
    using difference_type = std::ptrdiff_t;
    using reference = Field;
    using pointer = void;

    const_iterator() = default;
    const_iterator(const ReportRow* row, std::size_t index) : row_(row), index_(index) {}
    Field operator*() const { return {row_->heading_at(index_), row_->text_at(index_)}; }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++index_;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }

   private:
    const ReportRow* row_ = nullptr;
    std::size_t index_ = 0;
  };

  ReportRow() = default;
  ReportRow(std::initializer_list<std::pair<std::string, std::string>> fields) {
    for (const auto& [heading, text] : fields) set(heading, text);
  }
  // A row of shared headings with their texts in the same order (texts missing at the end
  // read as empty; texts beyond the headings are dropped).
  ReportRow(std::shared_ptr<const Headings> headings, std::vector<std::string> texts);

  // Replaces the text of an existing heading in place, or appends the heading.
  void set(std::string_view heading, std::string text);
  // The text under a heading; empty text when the row has no such heading.
  const std::string& get(std::string_view heading) const;
  bool contains(std::string_view heading) const { return find(heading) != npos; }
  std::vector<std::string> headings() const { return headings_ ? *headings_ : Headings{}; }

  const std::string& heading_at(std::size_t index) const { return (*headings_)[index]; }
  const std::string& text_at(std::size_t index) const { return texts_[index]; }
  // The texts in heading order.
  const std::vector<std::string>& texts() const { return texts_; }

  std::size_t size() const { return texts_.size(); }
  bool empty() const { return texts_.empty(); }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, texts_.size()}; }
  friend bool operator==(const ReportRow& a, const ReportRow& b);

 private:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  std::size_t find(std::string_view heading) const;
  void append(std::string_view heading, std::string text);

  std::shared_ptr<const Headings> headings_;
  // Whether this row made its heading list itself: only such a list may grow in place,
  // and only while no other row (nor the append memo) holds it.
  bool own_headings_ = false;
  std::vector<std::string> texts_;
};

// The heading list the rows of one result share, made once per result.
inline std::shared_ptr<const ReportRow::Headings> shared_headings(ReportRow::Headings headings) {
  return std::make_shared<const ReportRow::Headings>(std::move(headings));
}

}  // namespace tabrix::store
