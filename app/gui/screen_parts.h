#pragma once
// Set-up pieces the report screens share: the date entries of the query bar, the action
// buttons, the "接口前缀：" status line and the table over its paging bar.
#include <functional>
#include <string>
#include <vector>

#include <QDate>
#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace tabrix::api {
class ApiClient;
}

namespace tabrix::gui {

class BaseMenuFrame;
class PagingBar;
class QueryBar;
class ReportTableView;
class StatusLine;
struct TotalRowLook;

// Page sizes of screens that page rows held in memory or read one page at a time.
inline const std::vector<int> kPageSizes = {20, 50, 100, 200, 1000, 2000, 5000, 10000};
inline const std::vector<int> kShortPageSizes = {20, 50, 100, 200, 500, 1000};

struct DateEntries {
  QLineEdit* start = nullptr;
  QLineEdit* end = nullptr;
};
// "开始日期：" (the first of today's month) and "结束日期：" (today) on the bar's first line
// from `column`, which moves past them.
DateEntries add_date_entries(QueryBar* bar, int& column, const QDate& today);
// Each entry is checked when left (the dialogs and today looked up then); Return runs on_return.
void watch_date_entries(BaseMenuFrame* screen, const DateEntries& entries, std::function<QDate()> today,
                        std::function<void()> on_return);

// A push button with the given style class (style::PrimaryAction, ...).
QPushButton* action_button(QWidget* parent, const QString& text, const char* look);

// "接口前缀：{domain}", the domain empty while not logged in.
StatusLine* api_prefix_status_line(QWidget* parent, const api::ApiClient& client);

// Total rows on a light blue ground in dark blue, bold.
TotalRowLook blue_total_row_look();

struct PagedTable {
  ReportTableView* table = nullptr;
  PagingBar* paging = nullptr;
};
// The table (taking the height), a separator line and the paging bar, appended to layout.
PagedTable add_paged_table(QWidget* parent, QVBoxLayout* layout, const std::vector<int>& page_sizes,
                           int default_page_size);
// The empty choice followed by the names; the current choice stays chosen, or is cleared when
// it is no longer offered.
void set_choices(QComboBox* box, const std::vector<std::string>& names);

// A filter field that waits for the range's data says so while it is greyed out: the tooltip
// tells why and what to press, an entry also shows "下载后可筛选" in place of its text.
void explain_filter_while_disabled(QWidget* filter);
inline constexpr const char* kFilterWaitingHint =
    "所选日期范围的数据全部下载到本地后才能筛选：请先点击「下载缺失并刷新」。";

// A page number typed out of range shows "页码必须在 1 到 {pages} 之间。".
void warn_when_page_out_of_range(BaseMenuFrame* screen, PagingBar* paging);

}  // namespace tabrix::gui
