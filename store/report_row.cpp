#include "store/report_row.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace tabrix::store {

namespace {

// The last heading list a shared list grew into on this thread: rows that gain the same
// heading one after another (a numbered page, an export) then share one list again.
struct AppendMemo {
  std::shared_ptr<const ReportRow::Headings> from;
  std::string heading;
  std::shared_ptr<const ReportRow::Headings> to;
};
thread_local AppendMemo append_memo;

std::uint32_t checked_end(std::size_t end) {
  if (end > UINT32_MAX) throw std::length_error("report row texts beyond 4 GiB");
  return static_cast<std::uint32_t>(end);
}

}  // namespace

ReportRow::ReportRow(std::shared_ptr<const Headings> headings, const std::vector<std::string>& texts)
    : headings_(std::move(headings)) {
  const std::size_t count = std::min(texts.size(), size());
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < count; ++i) bytes += texts[i].size();
  texts_.reserve(bytes);
  ends_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    texts_ += texts[i];
    ends_.push_back(checked_end(texts_.size()));
  }
}

std::size_t ReportRow::find(std::string_view heading) const {
  if (!headings_) return npos;
  const Headings& names = *headings_;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == heading) return i;
  }
  return npos;
}

void ReportRow::set(std::string_view heading, std::string_view text) {
  std::size_t at = find(heading);
  if (at == npos) {
    append_heading(heading);
    at = size() - 1;
  }
  put_text(at, text);
}

std::string_view ReportRow::get(std::string_view heading) const {
  const std::size_t at = find(heading);
  return at == npos ? std::string_view() : text_at(at);
}

void ReportRow::append_heading(std::string_view heading) {
  if (own_headings_ && headings_.use_count() == 1) {
    // Made by this row as a non-const list and held by nobody else.
    const_cast<Headings&>(*headings_).emplace_back(heading);
    return;
  }
  AppendMemo& memo = append_memo;
  if (headings_ && memo.from == headings_ && memo.heading == heading) {
    headings_ = memo.to;
  } else {
    auto grown = std::make_shared<Headings>();
    grown->reserve(size() + 1);
    if (headings_) grown->assign(headings_->begin(), headings_->end());
    grown->emplace_back(heading);
    if (headings_) memo = AppendMemo{headings_, std::string(heading), grown};
    headings_ = std::move(grown);
  }
  own_headings_ = true;
}

void ReportRow::put_text(std::size_t index, std::string_view text) {
  // The text may be a view into this row's own texts: copy it before they move.
  std::string own_copy;
  const std::less<const char*> before;
  if (!text.empty() && !before(text.data(), texts_.data()) && before(text.data(), texts_.data() + texts_.size())) {
    own_copy.assign(text);
    text = own_copy;
  }
  while (ends_.size() <= index) ends_.push_back(checked_end(texts_.size()));
  const std::uint32_t begin = index == 0 ? 0 : ends_[index - 1];
  const std::uint32_t old_length = ends_[index] - begin;
  texts_.replace(begin, old_length, text);
  const auto grown = static_cast<std::int64_t>(text.size()) - old_length;
  for (std::size_t i = index; i < ends_.size(); ++i) ends_[i] = checked_end(static_cast<std::size_t>(ends_[i] + grown));
}

bool operator==(const ReportRow& a, const ReportRow& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a.text_at(i) != b.text_at(i)) return false;
  }
  return a.headings_ == b.headings_ || a.empty() || *a.headings_ == *b.headings_;
}

void ReportRowMaker::add(std::string_view text) {
  texts_ += text;
  ends_.push_back(checked_end(texts_.size()));
}

ReportRow ReportRowMaker::take() {
  // Copies of exactly the texts' size: the made rows keep no spare room.
  ReportRow row(headings_, std::string(texts_), std::vector<std::uint32_t>(ends_.begin(), ends_.end()));
  if (row.ends_.size() > row.size()) row.ends_.resize(row.size());
  if (!row.ends_.empty()) row.texts_.resize(row.ends_.back());
  texts_.clear();
  ends_.clear();
  return row;
}

}  // namespace tabrix::store
