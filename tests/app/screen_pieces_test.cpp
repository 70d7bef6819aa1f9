// The reusable screen pieces: table model, paging bar, page slices, filter choices, store and
// file-name texts.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include "app/gui/paging_bar.h"
#include "app/gui/report_table.h"
#include "app/gui/screen_parts.h"
#include "app/gui/store_text.h"
#include "qt_test_app.h"

namespace tabrix::gui {
namespace {

using testing::qt_app;

TEST(ReportTableModel, StripesRowsAndHighlightsTheTotalRow) {
  qt_app();
  ReportTableModel model;
  // The tester follows the model's signals and checks its consistency at every change, so it must
  // be attached before the first one. In Fatal mode a broken rule aborts the run.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.set_headings({QStringLiteral("分类名称"), QStringLiteral("销售金额")});
  // Each row is its list of cells followed by the flag that marks it as the total row.
  model.set_rows({{{QStringLiteral("饮料"), QStringLiteral("10.5")}, false},
                  {{QStringLiteral("零食")}, false},  // short row: the missing cell shows empty
                  {{QStringLiteral("总计"), QStringLiteral("10.5")}, true}});

  ASSERT_EQ(model.rowCount(), 3);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("分类名称"));
  EXPECT_EQ(model.data(model.index(1, 1)).toString(), QString());
  EXPECT_EQ(model.data(model.index(0, 0), Qt::BackgroundRole).value<QColor>(), QColor(QStringLiteral("#f8f9fa")));
  EXPECT_EQ(model.data(model.index(1, 0), Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
  // Row 2 is an even row like row 0 and would get the same stripe, so this also shows that the
  // total colour wins over striping.
  EXPECT_EQ(model.data(model.index(2, 0), Qt::BackgroundRole).value<QColor>(), QColor(QStringLiteral("#fff3cd")));
  EXPECT_EQ(model.data(model.index(2, 1), Qt::ForegroundRole).value<QColor>(), QColor(QStringLiteral("#856404")));
  EXPECT_TRUE(model.data(model.index(2, 0), Qt::FontRole).value<QFont>().bold());
  // An invalid value leaves the font to the view, so ordinary rows need no font of their own.
  EXPECT_FALSE(model.data(model.index(0, 0), Qt::FontRole).isValid());

  model.clear_rows();
  EXPECT_EQ(model.rowCount(), 0);
  // Clearing the rows keeps the headings, so an emptied table still shows its columns.
  EXPECT_EQ(model.columnCount(), 2);
}

TEST(ReportTableModel, TakesReportRowsInHeadingOrder) {
  const std::vector<store::ReportRow> rows = {
      {{"分类名称", "饮料"}, {"销售金额", "10.5"}},
      {{"销售金额", "3"}, {"分类名称", "零食"}},  // another key order
      {{"分类名称", "总计"}, {"销售金额", "13.5"}},
  };
  // Cells are looked up by heading and not by position. No row has "备注", so that column stays
  // empty in each of them. The function passed last decides which row is the total.
  const auto table = table_rows(rows, {QStringLiteral("分类名称"), QStringLiteral("备注"), QStringLiteral("销售金额")},
                                [](const store::ReportRow& row) { return row.get("分类名称") == "总计"; });
  ASSERT_EQ(table.size(), 3u);
  // The second row lists its amount first, yet the result follows the headings: name, empty note,
  // amount.
  EXPECT_EQ(table[1].cells, (QStringList{QStringLiteral("零食"), QString(), QStringLiteral("3")}));
  EXPECT_FALSE(table[0].is_total);
  EXPECT_TRUE(table[2].is_total);
}

TEST(ReportTableView, HasFixedRowHeightAndNamedColumnWidths) {
  qt_app();
  ReportTableView view;
  // Headings are set before the widths because widths are given by heading name. "销售数量" is not in
  // the list and gets the fallback width of 90.
  view.report_model()->set_headings({QStringLiteral("序号"), QStringLiteral("商品名称"), QStringLiteral("销售数量")});
  view.set_column_widths({{QStringLiteral("序号"), 60}, {QStringLiteral("商品名称"), 120}}, 90);
  // The long name does not fit into 120 pixels, so this checks that row height does not grow with
  // the content.
  std::vector<TableRow> rows(50, TableRow{{QStringLiteral("1"), QStringLiteral("很长很长很长很长很长的商品名称")}, false});
  view.report_model()->set_rows(rows);
  EXPECT_EQ(view.columnWidth(0), 60);
  EXPECT_EQ(view.columnWidth(1), 120);
  EXPECT_EQ(view.columnWidth(2), 90);
  EXPECT_EQ(view.rowHeight(0), ReportTableView::kRowHeight);
  EXPECT_EQ(view.rowHeight(49), ReportTableView::kRowHeight);
}

TEST(PageWindow, SlicesAndClampsPages) {
  struct Case {
    int rows, page, size;
    PageWindow expected;
  };
  // Expected values are page, pages, first and end, where end is one past the last row. For 120
  // rows at 50 a page there are 3 pages; page 3 starts at (3 - 1) * 50 = 100 and ends at 120 and
  // not 150, because the rows run out. 100 rows make exactly 2 pages, with no empty third one.
  const Case cases[] = {
      {120, 3, 50, {3, 3, 100, 120}},  // last page is partial
      {120, 9, 50, {3, 3, 100, 120}},  // beyond the end: last page
      {120, 0, 50, {1, 3, 0, 50}},     // below 1: first page
      {0, 1, 50, {1, 1, 0, 0}},        // no rows still has one page
      {100, 2, 50, {2, 2, 50, 100}},   // exact multiple
      {10000, 1, 10000, {1, 1, 0, 10000}},
  };
  for (const Case& c : cases) {
    const PageWindow window = page_window(c.rows, c.page, c.size);
    EXPECT_EQ(window.page, c.expected.page) << c.rows << "/" << c.page << "/" << c.size;
    EXPECT_EQ(window.pages, c.expected.pages) << c.rows << "/" << c.page << "/" << c.size;
    EXPECT_EQ(window.first, c.expected.first) << c.rows << "/" << c.page << "/" << c.size;
    EXPECT_EQ(window.end, c.expected.end) << c.rows << "/" << c.page << "/" << c.size;
  }
}

TEST(PagingBar, ButtonsMoveOnlyWithinTheCount) {
  qt_app();
  PagingBar bar(nullptr, {20, 50, 100, 200, 1000, 2000, 5000, 10000}, 50);
  QSignalSpy pages(&bar, &PagingBar::page_changed);
  EXPECT_EQ(bar.page_size(), 50);

  // A new bar stands on page 1 of 1, so there is nowhere to move in either direction.
  bar.previous_button()->click();  // on page 1 of 1: nothing
  bar.next_button()->click();
  EXPECT_EQ(pages.count(), 0);

  // From page 1 of 3 the clicks go to 2, then 3, then nowhere, then back to 1, which makes three
  // signals. set_pages() itself sends none, otherwise the count would be four.
  bar.set_pages(1, 3);
  EXPECT_EQ(bar.pages_label()->text(), QStringLiteral("页，共 3 页"));
  bar.next_button()->click();
  bar.last_button()->click();
  bar.next_button()->click();  // already last
  bar.first_button()->click();
  ASSERT_EQ(pages.count(), 3);
  // Nothing but the spy listens here, so the bar must keep track of its current page itself for
  // the later clicks to be right.
  EXPECT_EQ(pages.at(0).at(0).toInt(), 2);
  EXPECT_EQ(pages.at(1).at(0).toInt(), 3);
  EXPECT_EQ(pages.at(2).at(0).toInt(), 1);
  EXPECT_EQ(bar.page_entry()->text(), QStringLiteral("1"));
}

TEST(PagingBar, PageEntryJumpsOrResets) {
  qt_app();
  PagingBar bar(nullptr, {20, 50}, 20);
  bar.set_pages(2, 5);
  QSignalSpy pages(&bar, &PagingBar::page_changed);
  QSignalSpy out_of_range(&bar, &PagingBar::page_entry_out_of_range);

  bar.page_entry()->setText(QStringLiteral("4"));
  // Signals are public functions in Qt, so emitting this one stands in for pressing Enter in the
  // field.
  emit bar.page_entry()->returnPressed();
  ASSERT_EQ(pages.count(), 1);
  EXPECT_EQ(bar.current_page(), 4);

  bar.page_entry()->setText(QStringLiteral("9"));
  emit bar.page_entry()->returnPressed();
  ASSERT_EQ(out_of_range.count(), 1);
  // The signal carries the last valid page, 5, and not the 9 that was typed. The entry then
  // returns to page 4, the last page really reached.
  EXPECT_EQ(out_of_range.at(0).at(0).toInt(), 5);
  EXPECT_EQ(bar.page_entry()->text(), QStringLiteral("4"));

  bar.page_entry()->setText(QStringLiteral("abc"));  // not a number: reset silently
  emit bar.page_entry()->returnPressed();
  EXPECT_EQ(out_of_range.count(), 1);
  EXPECT_EQ(bar.page_entry()->text(), QStringLiteral("4"));
  EXPECT_EQ(pages.count(), 1);
}

TEST(PagingBar, ChangingThePageSizeGoesToPageOne) {
  qt_app();
  PagingBar bar(nullptr, {20, 50, 100}, 50);
  bar.set_pages(3, 4);
  QSignalSpy sizes(&bar, &PagingBar::page_size_changed);
  // Setting the text picks the matching entry of the list and so triggers the same change as a
  // choice made by the user.
  bar.size_box()->setCurrentText(QStringLiteral("100"));
  ASSERT_EQ(sizes.count(), 1);
  EXPECT_EQ(sizes.at(0).at(0).toInt(), 100);
  // Page 3 at 50 rows covers other rows than page 3 at 100 and may not even exist, so the bar
  // starts again at page 1.
  EXPECT_EQ(bar.current_page(), 1);
  EXPECT_EQ(bar.page_entry()->text(), QStringLiteral("1"));
}

TEST(FilterChoices, KeepTheChosenNameAndClearOneNoLongerOffered) {
  qt_app();
  QComboBox box;
  // Two names give three entries, because an empty one is put in front.
  set_choices(&box, {"甲供应商", "乙供应商"});
  ASSERT_EQ(box.count(), 3);
  EXPECT_EQ(box.itemText(0), QString());  // the empty choice: no filter
  EXPECT_EQ(box.currentIndex(), 0);

  box.setCurrentIndex(2);
  // The box is filled anew but "乙供应商" is still offered, so the choice survives. In the next call
  // it is gone and the box falls back to the empty entry, leaving two entries in all.
  set_choices(&box, {"丙供应商", "乙供应商"});
  EXPECT_EQ(box.currentText(), QStringLiteral("乙供应商"));
  set_choices(&box, {"丙供应商"});
  EXPECT_EQ(box.currentIndex(), 0);
  EXPECT_EQ(box.count(), 2);
}

TEST(FilterWaitingHint, GreyedFiltersSayWhyUntilTheyAreEnabled) {
  testing::qt_app();
  QLineEdit entry;
  QComboBox box;
  // The casts give both list elements the same pointer type, which the braced list needs.
  for (QWidget* filter : {static_cast<QWidget*>(&entry), static_cast<QWidget*>(&box)}) {
    filter->setEnabled(false);
    explain_filter_while_disabled(filter);
    EXPECT_EQ(filter->toolTip(), QString::fromUtf8(kFilterWaitingHint));
  }
  EXPECT_EQ(entry.placeholderText(), QStringLiteral("下载后可筛选"));

  // explain_filter_while_disabled() is not called again, so it must react to later changes of the
  // enabled state: the hint goes away on enabling and comes back on disabling.
  entry.setEnabled(true);
  box.setEnabled(true);
  EXPECT_EQ(entry.toolTip(), QString());
  // Only the line edit has a placeholder to clear; for the combo box the tooltip alone carries the
  // hint.
  EXPECT_EQ(entry.placeholderText(), QString());
  EXPECT_EQ(box.toolTip(), QString());
  entry.setEnabled(false);  // a new range that is not complete yet
  EXPECT_EQ(entry.toolTip(), QString::fromUtf8(kFilterWaitingHint));
}

TEST(StoreText, FormatsStoresAndExportNames) {
  // Name and code are trimmed first. A blank code then drops the brackets, and an empty name is
  // replaced by "当前店铺".
  EXPECT_EQ(_format_store_name_with_code(" 一号店 ", " A01 "), QStringLiteral("一号店 (A01)"));
  EXPECT_EQ(_format_store_name_with_code("一号店", "  "), QStringLiteral("一号店"));
  EXPECT_EQ(_format_store_name_with_code("", "A01"), QStringLiteral("当前店铺 (A01)"));

  EXPECT_EQ(store_picker_line(Json{{"id", "1"}, {"storeName", "东店"}, {"storeSysCode", "E1"}}),
            QStringLiteral("东店 (E1)"));
  // A null code counts as no code, so the line shows just the name without empty brackets.
  EXPECT_EQ(store_picker_line(Json{{"id", "1"}, {"storeName", "东店"}, {"storeSysCode", nullptr}}),
            QStringLiteral("东店"));
  // A store without a name is named by its system code, else its id.
  EXPECT_EQ(store_picker_line(Json{{"id", "1"}, {"storeName", " "}, {"storeSysCode", "60111"}}), QStringLiteral("60111"));
  EXPECT_EQ(store_picker_line(Json{{"id", "1"}}), QStringLiteral("1"));
  // Unlike the picker line, the display name leaves the code out even when the store has one.
  EXPECT_EQ(store_display_name(Json{{"id", "1"}, {"storeName", "东店"}, {"storeSysCode", "E1"}}), QStringLiteral("东店"));
  EXPECT_EQ(store_display_name(Json::object()), QStringLiteral("未命名店铺"));
  EXPECT_EQ(store_field(Json{{"id", 42}}, "id"), "42");  // the service sends ids as numbers too

  EXPECT_EQ(sanitize_file_name_part(QStringLiteral("A/B:C")), QStringLiteral("A_B_C"));
  // Nine forbidden characters become nine underscores: each is replaced singly and runs are not
  // merged.
  EXPECT_EQ(sanitize_file_name_part(QStringLiteral("<>:\"/\\|?*")), QStringLiteral("_________"));
  // Equal ends are joined with an underscore and different ends with "至", so the single month
  // 2024-05 still shows both ends.
  EXPECT_EQ(range_text(QStringLiteral("2024-05"), QStringLiteral("2024-05")), QStringLiteral("2024-05_2024-05"));
  EXPECT_EQ(range_text(QStringLiteral("2024-05-01"), QStringLiteral("2024-05-31")),
            QStringLiteral("2024-05-01至2024-05-31"));
  // Each part is cleaned before the parts are joined with underscores, so "A/B" becomes "A_B" and
  // its slash cannot be taken for a folder.
  EXPECT_EQ(default_export_file_name({QStringLiteral("A/B"), QStringLiteral("销售分类统计"),
                                      range_text(QStringLiteral("2024-05"), QStringLiteral("2024-06"))}),
            QStringLiteral("A_B_销售分类统计_2024-05至2024-06.csv"));
}

}  // namespace
}  // namespace tabrix::gui
