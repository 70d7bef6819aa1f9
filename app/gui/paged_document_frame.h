#pragma once
// The paged document screen: lines or documents of a date range downloaded store-day by
// store-day, then shown page by page from the local database with filters, an optional total
// row over all matching lines, and the export of the current page or of every matching line.
// "收银流水" and "销售单列表" are this screen with their own columns, filters and service.
//
// How a report plugs in (see reports/payments/ui/payment_flow_frame.cpp):
//   class PaymentFlowFrame : public gui::PagedDocumentFrame {
//     PaymentFlowFrame(QWidget* parent, PaymentFlowDataService& service, api::ApiClient& client,
//                      gui::MainApplication* app)
//         : PagedDocumentFrame(parent, client, app, screen_spec(), source_of(service)) {}
//   };
// The DocumentScreenSpec names the menu, the table's columns ("序号" first: the running number), the
// filter entries and whether a total row is shown; the source wraps the report's service
// (download, re-download, marker check, page query, CSV export). Everything else — date checks,
// the download / re-download / query flows, paging, rendering, both exports, their texts and
// log lines — is here once.
//
// Workers never touch widgets. Only the newest query's answer is shown (an older one that
// arrives late is dropped); a second download while one runs is ignored; a screen that goes
// away asks its running download to stop between store-days.
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include <QDate>
#include <QString>

#include "app/gui/base_menu_frame.h"
#include "app/gui/store_selection_mixin.h"
#include "common/json.h"
#include "store/decimal.h"
#include "store/report_row.h"

class QLineEdit;
class QPushButton;

namespace tabrix::gui {

class PagingBar;
class ReportTableView;
class StatusLine;

// One page asked of the report.
struct DocumentPageRequest {
  std::string start, end;              // YYYY-MM-DD
  std::string store_id;                // the query store
  std::vector<std::string> store_ids;  // the selection's stores; empty: store_id alone
  std::vector<std::pair<std::string, std::string>> filters;  // (filter key, trimmed text); "" = none
  int page = 1;
  std::optional<int> limit;  // absent: every matching line

  // The text of a filter; nothing when it is empty or not asked for.
  std::optional<std::string> filter(const std::string& key) const {
    for (const auto& [name, text] : filters) {
      if (name == key && !text.empty()) return text;
    }
    return std::nullopt;
  }
};

// The page map the report answers.
struct DocumentPageAnswer {
  long long total = 0, pages = 1, current = 1;
  std::vector<store::ReportRow> rows;
  std::vector<std::pair<std::string, store::Decimal>> totals;  // heading -> sum over all matching lines
};

struct DocumentListSource {
  using Progress = std::function<void(const std::string&)>;
  std::function<void(const std::string& start, const std::string& end, const Progress& progress,
                     const std::vector<Json>& store_list, std::stop_token stop)>
      ensure_daily_data, force_redownload_data;
  // Every day of the range marked for every listed store (the context's own store when empty).
  std::function<bool(const std::string& start, const std::string& end, const std::vector<std::string>& store_ids)>
      is_range_downloaded;
  std::function<DocumentPageAnswer(const DocumentPageRequest& request)> query;
  std::function<void(const std::vector<store::ReportRow>& rows, const std::filesystem::path& path)> export_csv;
};

// The source of a report service with the shared download half (ensure_daily_data,
// force_redownload_data, is_range_downloaded) and export_to_csv; the report adds `query`.
template <typename Service>
DocumentListSource document_list_source(Service& service) {
  DocumentListSource source;
  source.ensure_daily_data = [&service](const std::string& start, const std::string& end,
                                        const DocumentListSource::Progress& progress,
                                        const std::vector<Json>& store_list, std::stop_token stop) {
    service.ensure_daily_data(start, end, progress, store_list, std::move(stop));
  };
  source.force_redownload_data = [&service](const std::string& start, const std::string& end,
                                            const DocumentListSource::Progress& progress,
                                            const std::vector<Json>& store_list, std::stop_token stop) {
    service.force_redownload_data(start, end, progress, store_list, std::move(stop));
  };
  source.is_range_downloaded = [&service](const std::string& start, const std::string& end,
                                          const std::vector<std::string>& store_ids) {
    return service.is_range_downloaded(start, end, store_ids);
  };
  source.export_csv = [&service](const std::vector<store::ReportRow>& rows, const std::filesystem::path& path) {
    service.export_to_csv(rows, path);
  };
  return source;
}

// The answer of a service's page (total, pages, current, records, summary).
template <typename Page>
DocumentPageAnswer document_page_answer(Page page) {
  DocumentPageAnswer answer;
  answer.total = page.total;
  answer.pages = page.pages;
  answer.current = page.current;
  answer.rows = std::move(page.records);
  answer.totals = std::move(page.summary);
  return answer;
}

struct DocumentFilterField {
  std::string key;  // passed in DocumentPageRequest::filters
  QString label;    // e.g. "销售单号："
  int line = 1;     // 0: on the first line after the dates; 1: on the second line
};

struct DocumentScreenSpec {
  QString menu_name;                             // also the file names' menu part
  std::vector<std::pair<QString, int>> columns;  // headings and widths in table order, "序号" first
  std::vector<DocumentFilterField> filters;
  // A last row "合计" under "序号" with the answer's totals, two decimal places, after the
  // rows of every page whose query matched anything.
  bool total_row = false;
};

class PagedDocumentFrame : public BaseMenuFrame, public StoreSelectionMixin {
  Q_OBJECT
 public:
  static constexpr int kDefaultPageSize = 20;

  PagedDocumentFrame(QWidget* parent, api::ApiClient& api_client, MainApplication* main_app, DocumentScreenSpec spec,
                     DocumentListSource source);
  ~PagedDocumentFrame() override;

  QString menu_name() const override { return spec_.menu_name; }

  // Test seam: the local date taken as today.
  void set_today(std::function<QDate()> today) { today_ = std::move(today); }

  // The actions behind the buttons and keys.
  void download();
  void redownload();
  void query();           // Enter in a date entry: page 1, no download
  void refresh();         // the current page of the last query, with the current filters
  void export_csv();

  const std::optional<DocumentPageAnswer>& current_data() const { return current_data_; }
  int current_page() const;
  int total_pages() const;
  long long total_records() const { return current_data_ ? current_data_->total : 0; }

  QLineEdit* start_entry() const { return start_entry_; }
  QLineEdit* end_entry() const { return end_entry_; }
  QLineEdit* filter_entry(const std::string& key) const;
  QPushButton* download_button() const { return download_button_; }
  QPushButton* redownload_button() const { return redownload_button_; }
  QPushButton* export_button() const { return export_button_; }
  StatusLine* status_line() const { return status_; }
  ReportTableView* table() const { return table_; }
  PagingBar* paging_bar() const { return paging_; }

 protected:
  void _build_widgets() override;

 private:
  struct LastQuery {
    std::string start, end, store_id;
  };
  // What a worker needs, read on the user-interface thread before it starts.
  struct Snapshot {
    std::string store_id;  // the query store; empty: none
    std::vector<Json> store_list;
    std::vector<std::string> store_ids;  // the selection's ids (empty: none)
    std::vector<std::pair<std::string, std::string>> filters;
    int page_size = kDefaultPageSize;
  };
  enum class Flow { Download, Redownload };

  Snapshot snapshot() const;
  std::optional<std::pair<std::string, std::string>> checked_dates();
  void start_download(Flow flow, const std::string& start, const std::string& end);
  // Queries one page in a worker; only the newest query's answer is rendered.
  void start_query(const std::string& start, const std::string& end, int page, const char* done_tag,
                   bool box_on_failure);
  void render(const DocumentPageAnswer& answer, const LastQuery& query, int page_size);
  void set_filters_enabled(bool enabled);
  void export_all();
  void export_page();
  QString file_name_range() const;
  QDate today() const { return today_ ? today_() : QDate::currentDate(); }

  DocumentScreenSpec spec_;
  DocumentListSource source_;
  std::function<QDate()> today_;
  std::stop_source stop_;
  bool download_running_ = false;
  unsigned long long query_sequence_ = 0;

  std::optional<DocumentPageAnswer> current_data_;
  std::optional<LastQuery> last_query_;
  int rendered_page_size_ = kDefaultPageSize;

  QLineEdit* start_entry_ = nullptr;
  QLineEdit* end_entry_ = nullptr;
  std::vector<std::pair<std::string, QLineEdit*>> filter_entries_;
  QPushButton* download_button_ = nullptr;
  QPushButton* redownload_button_ = nullptr;
  QPushButton* export_button_ = nullptr;
  StatusLine* status_ = nullptr;
  ReportTableView* table_ = nullptr;
  PagingBar* paging_ = nullptr;
};

// "12.3" -> "12.30", "5" -> "5.00": exactly two places, halves away from zero.
std::string two_places(const store::Decimal& value);

}  // namespace tabrix::gui
