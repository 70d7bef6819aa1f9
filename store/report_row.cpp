#include "store/report_row.h"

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

}  // namespace

ReportRow::ReportRow(std::shared_ptr<const Headings> headings, std::vector<std::string> texts)
    : headings_(std::move(headings)), texts_(std::move(texts)) {
  texts_.resize(headings_ ? headings_->size() : 0);
}

std::size_t ReportRow::find(std::string_view heading) const {
  if (!headings_) return npos;
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    if ((*headings_)[i] == heading) return i;
  }
  return npos;
}

void ReportRow::set(std::string_view heading, std::string text) {
  const std::size_t at = find(heading);
  if (at == npos) {
    append(heading, std::move(text));
  } else {
    texts_[at] = std::move(text);
  }
}

const std::string& ReportRow::get(std::string_view heading) const {
  static const std::string kEmpty;
  const std::size_t at = find(heading);
  return at == npos ? kEmpty : texts_[at];
}

void ReportRow::append(std::string_view heading, std::string text) {
  if (own_headings_ && headings_.use_count() == 1) {
    // Made by this row as a non-const list and held by nobody else.
    const_cast<Headings&>(*headings_).emplace_back(heading);
  } else {
    AppendMemo& memo = append_memo;
    if (headings_ && memo.from == headings_ && memo.heading == heading) {
      headings_ = memo.to;
    } else {
      auto grown = std::make_shared<Headings>();
      grown->reserve(texts_.size() + 1);
      if (headings_) grown->assign(headings_->begin(), headings_->end());
      grown->emplace_back(heading);
      if (headings_) memo = AppendMemo{headings_, std::string(heading), grown};
      headings_ = std::move(grown);
    }
    own_headings_ = true;
  }
  texts_.push_back(std::move(text));
}

bool operator==(const ReportRow& a, const ReportRow& b) {
  if (a.texts_ != b.texts_) return false;
  if (a.headings_ == b.headings_ || a.texts_.empty()) return true;
  return *a.headings_ == *b.headings_;
}

}  // namespace tabrix::store
