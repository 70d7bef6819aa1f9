#pragma once
// The paging bar of paged screens:
//   每页显示：[50 v]  首页  上一页  第 [1] 页，共 {pages} 页  下一页  末页
//
// The bar keeps the current page and the page count; screens tell it the count
// after each render (set_pages) and re-render or re-query on its signals:
//   page_changed(page)          a button or the page entry chose another page
//   page_size_changed(size)     the page size changed; the bar is back on page 1
//   page_entry_out_of_range(n)  the entry held a number outside 1..n (entry reset)
// For pages cut from rows already in memory, page_window() gives the slice.
#include <vector>

#include <QFrame>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tabrix::gui {

// One page of a list held in memory: rows [first, end) of the data rows.
struct PageWindow {
  int page = 1;   // clamped into 1..pages
  int pages = 1;  // rows / size rounded up, at least 1
  int first = 0;
  int end = 0;
};
PageWindow page_window(int row_count, int page, int page_size);

class PagingBar : public QFrame {
  Q_OBJECT
 public:
  PagingBar(QWidget* parent, std::vector<int> page_sizes, int default_page_size);

  // The chosen size; a value that is not a whole number resets the choice to the default.
  int page_size();
  int current_page() const { return current_page_; }
  int total_pages() const { return total_pages_; }
  // Shows "第 {current} 页，共 {total} 页" (current clamped into 1..max(total, 1)).
  void set_pages(int current, int total);

  QComboBox* size_box() const { return size_box_; }
  QLineEdit* page_entry() const { return page_entry_; }
  QLabel* pages_label() const { return pages_label_; }
  QPushButton* first_button() const { return first_button_; }
  QPushButton* previous_button() const { return previous_button_; }
  QPushButton* next_button() const { return next_button_; }
  QPushButton* last_button() const { return last_button_; }

 signals:
  void page_changed(int page);
  void page_size_changed(int size);
  void page_entry_out_of_range(int pages);

 private:
  void go_to(int page);
  void apply_page_entry();

  int default_page_size_;
  int current_page_ = 1;
  int total_pages_ = 1;
  QComboBox* size_box_;
  QLineEdit* page_entry_;
  QLabel* pages_label_;
  QPushButton* first_button_;
  QPushButton* previous_button_;
  QPushButton* next_button_;
  QPushButton* last_button_;
};

}  // namespace tabrix::gui
