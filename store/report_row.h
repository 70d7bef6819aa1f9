#pragma once
// One line of a report as a data service returns it, a screen shows it, a CSV file
// holds it and the CLI and AI bridge print it: (heading, text) pairs in display
// order. Headings are the report's Chinese column headings; texts are already
// formatted (numbers through _format_number).
//
// The headings live in a list the rows share: the rows of one result made from one
// heading list (ReportRowMaker) hold only their texts, one after another in one block,
// so a month of order lines keeps each heading once, not once per row. A row changes
// its own copy of the list only when a heading is added while the list is shared (copy
// on write); rows that gain the same heading one after another share the grown list.
#include <cstddef>
#include <cstdint>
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
  using Field = std::pair<const std::string&, std::string_view>;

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
  ReportRow(std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
    for (const auto& [heading, text] : fields) set(heading, text);
  }
  // A row of shared headings with their texts in the same order (texts missing at the end
  // read as empty; texts beyond the headings are dropped).
  ReportRow(std::shared_ptr<const Headings> headings, const std::vector<std::string>& texts);

  // Replaces the text of an existing heading, or appends the heading.
  void set(std::string_view heading, std::string_view text);
  // The text under a heading; empty text when the row has no such heading. Valid until the
  // row changes.
  std::string_view get(std::string_view heading) const;
  bool contains(std::string_view heading) const { return find(heading) != npos; }
  std::vector<std::string> headings() const { return headings_ ? *headings_ : Headings{}; }

  const std::string& heading_at(std::size_t index) const { return (*headings_)[index]; }
  std::string_view text_at(std::size_t index) const {
    if (index >= ends_.size()) return {};
    const std::uint32_t begin = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(texts_).substr(begin, ends_[index] - begin);
  }

  std::size_t size() const { return headings_ ? headings_->size() : 0; }
  bool empty() const { return size() == 0; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }
  friend bool operator==(const ReportRow& a, const ReportRow& b);

 private:
  friend class ReportRowMaker;
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  ReportRow(std::shared_ptr<const Headings> headings, std::string texts, std::vector<std::uint32_t> ends)
      : headings_(std::move(headings)), texts_(std::move(texts)), ends_(std::move(ends)) {}
  std::size_t find(std::string_view heading) const;
  void append_heading(std::string_view heading);
  void put_text(std::size_t index, std::string_view text);

  std::shared_ptr<const Headings> headings_;
  // Whether this row made its heading list itself: only such a list may grow in place,
  // and only while no other row (nor the append memo) holds it.
  bool own_headings_ = false;
  // The texts one after another; ends_[i] is where text i ends (texts past ends_ are empty).
  std::string texts_;
  std::vector<std::uint32_t> ends_;
};

// Makes the many rows of one result over one shared heading list, each row's texts in
// one block of exactly their size.
//   ReportRowMaker make(shared_headings(names));
//   for (...) { make.add(a); make.add(b); rows.push_back(make.take()); }
class ReportRowMaker {
 public:
  explicit ReportRowMaker(std::shared_ptr<const ReportRow::Headings> headings) : headings_(std::move(headings)) {}
  // The next heading's text of the row being made.
  void add(std::string_view text);
  // The row of the texts added since the last one (headings without a text read as empty).
  ReportRow take();

 private:
  std::shared_ptr<const ReportRow::Headings> headings_;
  std::string texts_;
  std::vector<std::uint32_t> ends_;
};

// The heading list the rows of one result share, made once per result.
inline std::shared_ptr<const ReportRow::Headings> shared_headings(ReportRow::Headings headings) {
  return std::make_shared<ReportRow::Headings>(std::move(headings));
}

}  // namespace tabrix::store
