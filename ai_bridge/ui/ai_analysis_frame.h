#pragma once
// "AI数据分析": prepares everything an outside assistant needs. Downloads the missing days of
// every report in one go, starts, watches and stops the local MCP bridge process, and hands
// out the connection parameters, the skill folder and the demonstration page.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include <QDate>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "ai_bridge/bridge_config.h"
#include "ai_bridge/bridge_control.h"
#include "app/gui/base_menu_frame.h"
#include "app/gui/store_selection_mixin.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace tabrix::reports {
struct ReportServices;
struct BulkDownloadResult;
}  // namespace tabrix::reports

namespace tabrix::gui {
class DownloadProgressPanel;
class StatusLine;
}  // namespace tabrix::gui

namespace tabrix::bridge::ui {

// What the page takes from its surroundings; tests replace any of it.
struct AiAnalysisSeams {
  bool supported = true;  // the bridge is built into this program
  QString unsupported_reason;
  // Bridge components found missing when a start is asked for. This build always carries the
  // bridge, so by default nothing is missing; a packaging that leaves parts out reports them here.
  std::function<QStringList()> missing_components;
  std::filesystem::path executable = own_executable();
  std::filesystem::path data_dir = package_dir();
  std::function<QDate()> today = [] { return QDate::currentDate(); };
  // The health probe says ok (default: GET of the health address, 1.5 s time-out).
  std::function<bool(const BridgeConfig&)> bridge_answers;
  // Waits of the start-up watch and of the stop (default: sleeping).
  std::function<void(std::chrono::milliseconds)> pause;
  // Opens an address in the browser or a folder in the desktop shell.
  std::function<bool(const QUrl&)> open_url;
  bool watch_status = true;  // the 2.5 s status timer
};

class AiAnalysisFrame : public gui::BaseMenuFrame, public gui::StoreSelectionMixin {
  Q_OBJECT
 public:
  // services: the main window's report services (none: the bulk download is refused).
  AiAnalysisFrame(QWidget* parent, reports::ReportServices* services, api::ApiClient& api_client,
                  gui::MainApplication* main_app, AiAnalysisSeams seams = {});
  ~AiAnalysisFrame() override;

  QString menu_name() const override { return QStringLiteral("AI数据分析"); }

  void _start_bridge();
  void _stop_bridge();
  void _copy_connector();
  void _download_all();
  // Probes the health address off the UI thread and shows the answer.
  void _refresh_bridge_status();
  void _open_download_url();
  void _copy_download_url();
  void _open_prototype();
  void _open_skill_dir();

  const BridgeConfig& config() const { return config_; }
  bool bulk_download_running() const { return busy_; }
  QLabel* tip_label() const { return tip_label_; }
  QLabel* bridge_status_label() const { return bridge_status_label_; }
  gui::StatusLine* status_line() const { return status_line_; }
  QPushButton* start_button() const { return start_button_; }
  QPushButton* stop_button() const { return stop_button_; }
  QPushButton* copy_button() const { return copy_button_; }
  QPushButton* download_button() const { return download_button_; }
  QLineEdit* start_entry() const { return start_entry_; }
  QLineEdit* end_entry() const { return end_entry_; }
  QPlainTextEdit* guide() const { return guide_; }
  gui::DownloadProgressPanel* progress_panel() const { return progress_panel_; }
  LaunchedBridge* launched_bridge() const { return bridge_.get(); }

 protected:
  void _build_widgets() override;

 private:
  QWidget* build_download_group();
  QWidget* build_bridge_group();
  QWidget* build_control_row();
  void set_status(const QString& text);
  void copy_to_clipboard(const QString& text, const QString& tip);
  // Start and stop run their waits off the UI thread; their buttons rest meanwhile.
  void set_bridge_control_busy(bool busy);
  void start_unless_running(bool already_running);
  void show_stop_outcome(const StopOutcome& outcome);
  bool open(const QUrl& url) const;
  void watch_start_up(pid_t pid);
  void finish_bulk_download(const reports::BulkDownloadResult& result, const QString& start, const QString& end);
  std::filesystem::path bridge_folder() const { return bridge_dir(seams_.data_dir); }

  reports::ReportServices* services_;
  AiAnalysisSeams seams_;
  BridgeConfig config_;
  QString config_error_;
  std::unique_ptr<LaunchedBridge> bridge_;
  bool busy_ = false;
  bool probe_in_flight_ = false;
  bool bridge_control_busy_ = false;

  QLabel* tip_label_ = nullptr;
  QLabel* bridge_status_label_ = nullptr;
  gui::StatusLine* status_line_ = nullptr;
  QPushButton* start_button_ = nullptr;
  QPushButton* stop_button_ = nullptr;
  QPushButton* copy_button_ = nullptr;
  QPushButton* download_button_ = nullptr;
  QLineEdit* start_entry_ = nullptr;
  QLineEdit* end_entry_ = nullptr;
  QPlainTextEdit* guide_ = nullptr;
  gui::DownloadProgressPanel* progress_panel_ = nullptr;
  QTimer* status_timer_ = nullptr;
};

}  // namespace tabrix::bridge::ui
