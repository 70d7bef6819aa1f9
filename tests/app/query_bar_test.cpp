// The query bar wraps onto further lines when narrow, keeping the control order,
// each field label beside its control and the export button at the right end.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "app/gui/query_bar.h"
#include "qt_test_app.h"

namespace tabrix::gui {
namespace {

using testing::qt_app;

// A bar laid out like a month-range report screen's, widgets kept in column order.
struct MonthBar {
  QueryBar bar{nullptr};
  std::vector<QWidget*> row0;
  QWidget* vendor_label = nullptr;
  QWidget* export_button = nullptr;

  MonthBar() {
    QGridLayout* grid = bar.grid();
    int column = 0;
    auto add = [&](QWidget* widget) {
      grid->addWidget(widget, 0, column++);
      row0.push_back(widget);
      return widget;
    };
    add(make_search_label(&bar, QStringLiteral("门店名称：")));
    auto* store = new QLineEdit(&bar);
    store->setFixedWidth(char_width(store, 25));
    add(store);
    add(new QPushButton(QStringLiteral("选择…"), &bar));
    add(make_search_label(&bar, QStringLiteral("小数位：")));
    add(new QSpinBox(&bar));
    for (const char* field : {"开始月份：", "结束月份："}) {
      add(make_search_label(&bar, QString::fromUtf8(field)));
      add(new QComboBox(&bar));
      add(new QLabel(QStringLiteral("年"), &bar));
      add(new QComboBox(&bar));
      add(new QLabel(QStringLiteral("月"), &bar));
    }
    add(make_search_label(&bar, QStringLiteral("分类名称：")));
    auto* entry = new QLineEdit(&bar);
    entry->setFixedWidth(char_width(entry, 15));
    add(entry);
    add(new QPushButton(QStringLiteral("下载缺失并刷新"), &bar));
    add(new QPushButton(QStringLiteral("重新下载"), &bar));
    export_button = new QPushButton(QStringLiteral("导出CSV"), &bar);
    grid->addWidget(export_button, 0, 50, Qt::AlignRight);
    grid->setColumnStretch(50, 1);
    row0.push_back(export_button);
    vendor_label = bar.add_label(1, 0, QStringLiteral("供应商："));
    grid->addWidget(new QComboBox(&bar), 1, 1);
  }

  void lay_out(int width) {
    bar.resize(width, bar.heightForWidth(width));
    bar.layout()->activate();
    bar.layout()->setGeometry(bar.rect());
  }
};

bool same_line(const QWidget* a, const QWidget* b) {
  return a->geometry().center().y() >= b->geometry().top() && a->geometry().center().y() <= b->geometry().bottom();
}

TEST(QueryBar, WrapsInControlOrderKeepingFieldsTogether) {
  qt_app();
  MonthBar bars;
  const QSize one_line = bars.bar.sizeHint();
  const QSize minimum = bars.bar.minimumSizeHint();
  EXPECT_LT(minimum.width(), 500);  // the widest field, not the whole row
  EXPECT_GT(one_line.width(), 1200);

  struct Case {
    int width;
    bool one_line;
  };
  int previous_height = 0;
  for (const Case& c : {Case{one_line.width() + 100, true}, Case{1000, false}, Case{700, false},
                        Case{minimum.width(), false}}) {
    SCOPED_TRACE(c.width);
    bars.lay_out(c.width);
    const auto& row = bars.row0;

    // Reading order is column order: each widget sits right of the one before, or on a later line.
    for (size_t i = 1; i < row.size(); ++i) {
      const QRect before = row[i - 1]->geometry();
      const QRect here = row[i]->geometry();
      EXPECT_TRUE((same_line(row[i - 1], row[i]) && here.left() > before.right()) || here.top() > before.bottom())
          << "widget " << i;
    }
    for (QWidget* widget : row) {
      EXPECT_GE(widget->geometry().left(), 0);
      EXPECT_LE(widget->geometry().right(), c.width - 1);
    }
    // A field label never ends a line: "门店名称：" with the store, "开始月份：" with its year, "年" and "月" too.
    for (size_t first : {0u, 3u, 5u, 6u, 7u, 8u, 10u, 11u, 12u, 13u, 15u}) {
      EXPECT_TRUE(same_line(row[first], row[first + 1])) << "widgets " << first << " and " << first + 1;
    }
    // The export button ends at the right margin; the second grid row starts below everything of the first.
    EXPECT_EQ(bars.export_button->geometry().right(), c.width - 1 - 10);
    for (QWidget* widget : row) EXPECT_GT(bars.vendor_label->geometry().top(), widget->geometry().bottom());

    EXPECT_EQ(same_line(row.front(), bars.export_button), c.one_line);
    EXPECT_GE(bars.bar.height(), previous_height);
    previous_height = bars.bar.height();
  }
}

TEST(QueryBar, HiddenWidgetsTakeNoRoom) {
  qt_app();
  MonthBar bars;
  bars.lay_out(2400);
  const int start_of_months = bars.row0[5]->geometry().left();
  bars.row0[0]->hide();  // a branch account shows no store field
  bars.row0[1]->hide();
  bars.row0[2]->hide();
  bars.lay_out(2400);
  EXPECT_LT(bars.row0[5]->geometry().left(), start_of_months);
  EXPECT_EQ(bars.row0[3]->geometry().left(), 10);
}

}  // namespace
}  // namespace tabrix::gui
