#pragma once
// The base of every report screen shown in the main window's content area.
//
// A screen derives from BaseMenuFrame (and usually StoreSelectionMixin), sets
// up its own state in its constructor, and builds its widgets in
// _build_widgets(), which runs in build() right after construction, so it sees
// the whole state. The main window does both through its screen factory;
// tests use make_screen<T>(...).
//
// Reusable pieces for the screen body (all in app/gui):
//   QueryBar / StatusLine        query_bar.h   query bar at the top, grey status under it
//   StoreSelectionMixin          store_selection_mixin.h   store field, picker, decimals
//   ReportTableView / Model      report_table.h   striped table with a total-row look
//   PagingBar, page_window()     paging_bar.h   paging bar and in-memory page slices
//   run_in_background, UiPoster  background_job.h   workers that post to the UI thread
//   DownloadProgressPanel        download_progress_panel.h   bar, times and "停止下载" of a download
//   dialogs()                    dialogs.h   every message box and file dialog
//   default_export_file_name     store_text.h   proposed CSV names
//   make_date_entry, checked_date_range   date_range.h     date entries and their checks
//   PagedDocumentFrame           paged_document_frame.h   a whole paged document list screen
#include <QFrame>
#include <QString>

class QVBoxLayout;

namespace tabrix::api {
class ApiClient;
}

namespace tabrix::gui {

class Dialogs;
class MainApplication;

class BaseMenuFrame : public QFrame {
  Q_OBJECT
 public:
  BaseMenuFrame(QWidget* parent, api::ApiClient& api_client, MainApplication* main_app = nullptr);

  // Builds the widgets once; later calls do nothing.
  void build();
  // The screen's name: the text of its sidebar button.
  virtual QString menu_name() const = 0;

  api::ApiClient& api_client() const { return api_client_; }
  MainApplication* main_app() const { return main_app_; }
  // The main window's dialogs; a screen without one uses set_dialogs or real boxes.
  Dialogs& dialogs() const;
  void set_dialogs(Dialogs* dialogs) { dialogs_ = dialogs; }

 protected:
  virtual void _build_widgets() = 0;
  // The screen's vertical layout (inner spacing 10).
  QVBoxLayout* body() const { return body_; }

 private:
  api::ApiClient& api_client_;
  MainApplication* main_app_;
  Dialogs* dialogs_ = nullptr;
  QVBoxLayout* body_;
  bool built_ = false;
};

// Constructs a screen and runs its build step.
template <typename Screen, typename... Args>
Screen* make_screen(Args&&... args) {
  auto* screen = new Screen(std::forward<Args>(args)...);
  screen->build();
  return screen;
}

}  // namespace tabrix::gui
