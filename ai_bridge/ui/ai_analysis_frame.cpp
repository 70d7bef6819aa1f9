/*
 * Builds the page from which a user fills the local database, starts or stops the local MCP bridge
 * and copies what the chat client needs to connect. Button handlers check their conditions on the
 * UI thread, hand slow work to a background job and get the result back through a posted callback,
 * which alone touches widgets and members. Two flags keep work from overlapping:
 * bridge_control_busy_ covers start and stop, busy_ covers the bulk download. A bridge counts as
 * running when its health probe answers, whichever process launched it; bridge_ holds just the one
 * launched from this page.
 */
#include "ai_bridge/ui/ai_analysis_frame.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <iostream>
#include <thread>

#include "ai_bridge/ui/ai_analysis_texts.h"
#include "app/gui/background_job.h"
#include "app/gui/date_range.h"
#include "app/gui/dialogs.h"
#include "app/gui/download_progress_panel.h"
#include "app/gui/qt_text.h"
#include "app/gui/query_bar.h"
#include "app/gui/styles.h"
#include "api/api_client.h"
#include "reports/catalog/bulk_download.h"
#include "reports/catalog/report_catalog.h"

namespace tabrix::bridge::ui {

namespace {

using gui::q;
using gui::s;

constexpr auto kFirstProbeDelay = std::chrono::milliseconds(400);
constexpr auto kStatusInterval = std::chrono::milliseconds(2500);
// Forty pauses of 250 ms give a starting bridge at least 10 s before it counts as failed, unless
// its process ends sooner. Time spent inside the probes comes on top.
constexpr int kStartUpProbes = 40;
constexpr auto kStartUpProbeGap = std::chrono::milliseconds(250);
constexpr int kLogTailCharacters = 600;
// Compared with daysTo(), which does not count the first day: in a common year 1 January to 3
// April is 92 and passes without a question, while 4 April gives 93 and asks.
constexpr qint64 kConfirmAboveDays = 92;

QPushButton* action_button(QWidget* parent, const QString& text, const char* look) {
  auto* button = new QPushButton(text, parent);
  gui::set_style_class(button, look);
  return button;
}

QLabel* wrapped_label(QWidget* parent, const QString& text, const char* colour, int width) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setMaximumWidth(width);
  label->setFont(gui::ui_font(9));
  label->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
  return label;
}

// The health probe as a worker may call it: a copy of the seam and of the settings.
using BridgeProbe = std::function<bool(const BridgeConfig&)>;
bool bridge_answers_now(const BridgeProbe& answers, const BridgeConfig& config) {
  // An empty seam falls back to the real health request, so callers can pass the member on without
  // testing it.
  return answers ? answers(config) : health_ok(probe_health(config));
}

// The pause seam, or a real wait.
using BridgePause = std::function<void(std::chrono::milliseconds)>;
void pause_for(const BridgePause& pause, std::chrono::milliseconds time) {
  if (pause) pause(time);
  else std::this_thread::sleep_for(time);
}

QString joined_ids(const std::vector<pid_t>& ids, const QString& separator) {
  QStringList parts;
  for (pid_t id : ids) parts << QString::number(id);
  return parts.join(separator);
}

QString left_alone_text(const std::vector<ProcessInfo>& others) {
  QStringList lines;
  for (const ProcessInfo& other : others) {
    lines << QStringLiteral("PID %1（%2）").arg(other.pid).arg(other.name.empty() ? QStringLiteral("未知程序") : q(other.name));
  }
  return QStringLiteral("以下程序不是本程序的 MCP 桥，未结束：\n") + lines.join('\n');
}

// The log's last characters, trimmed; undecodable bytes are replaced.
QString log_tail(const std::filesystem::path& log) {
  QFile file(QString::fromStdString(log.string()));
  // A log that cannot be opened gives an empty text, and watch_start_up then leaves the log
  // section out of its message.
  if (!file.open(QIODevice::ReadOnly)) return {};
  QString text = QString::fromUtf8(file.readAll()).trimmed();
  // Trimming comes first, so blank lines at the end of the log do not use up the 600 characters. A
  // shorter log is returned whole.
  return text.right(kLogTailCharacters);
}

}  // namespace

AiAnalysisFrame::AiAnalysisFrame(QWidget* parent, reports::ReportServices* services, api::ApiClient& api_client,
                                 gui::MainApplication* main_app, AiAnalysisSeams seams)
    : BaseMenuFrame(parent, api_client, main_app),
      StoreSelectionMixin(static_cast<gui::BaseMenuFrame&>(*this)),
      services_(services),
      seams_(std::move(seams)) {
  _init_store_selection_state();
  try {
    // A failure is kept in config_error_ instead of being shown here, because the status line does
    // not exist until _build_widgets has run.
    config_ = load_config(std::nullopt, seams_.data_dir);
  } catch (const std::exception& error) {
    // The page still works with the defaults; the bridge itself will refuse the file.
    config_error_ = q(error.what());
  }
}

AiAnalysisFrame::~AiAnalysisFrame() = default;

void AiAnalysisFrame::_build_widgets() {
  QVBoxLayout* layout = body();
  tip_label_ = wrapped_label(this, seams_.supported ? supported_tip_text() : unsupported_tip_text(),
                             seams_.supported ? "#5a6a78" : "#b45309", 900);
  layout->addWidget(tip_label_);
  layout->addWidget(build_download_group());
  layout->addWidget(build_bridge_group());
  layout->addWidget(build_control_row());

  // Created ahead of the progress panel, which takes it as an argument, although it goes into the
  // layout last so that it sits at the bottom of the page.
  status_line_ = new gui::StatusLine(this, seams_.supported ? QStringLiteral("就绪")
                                                            : QStringLiteral("就绪（本机 MCP 不可用，可下载 Win10 版）"));
  progress_panel_ = new gui::DownloadProgressPanel(this, status_line_);
  layout->addWidget(progress_panel_);

  guide_ = new QPlainTextEdit(this);
  guide_->setReadOnly(true);
  guide_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  guide_->setFont(gui::ui_font(10));
  guide_->setFrameShape(QFrame::NoFrame);
  guide_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  guide_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #ffffff; color: #15202b; padding: 14px 16px; }"));
  guide_->setPlainText(seams_.supported ? supported_guide_text(config_) : unsupported_guide_text(seams_.unsupported_reason));
  layout->addWidget(guide_, 1);

  layout->addWidget(status_line_);
  // Replaces the "ready" text set above, so a settings file that failed to load is what the user
  // sees first.
  if (!config_error_.isEmpty()) set_status(QStringLiteral("MCP 桥设置无法读取：") + config_error_);

  if (seams_.supported && seams_.watch_status) {
    // Gives the label its first real state soon after the page is built; the repeating timer would
    // leave it at "checking" for 2.5 s. Passing this as context drops the call if the page is
    // destroyed before the delay is over.
    QTimer::singleShot(kFirstProbeDelay, this, [this] { _refresh_bridge_status(); });
    status_timer_ = new QTimer(this);
    status_timer_->setInterval(kStatusInterval);
    connect(status_timer_, &QTimer::timeout, this, [this] { _refresh_bridge_status(); });
    status_timer_->start();
  }
}

QWidget* AiAnalysisFrame::build_download_group() {
  auto* group = new QGroupBox(QStringLiteral("Windows 10 报表工具（含 MCP）"), this);
  auto* row = new QHBoxLayout(group);
  row->setContentsMargins(8, 8, 8, 8);
  row->addWidget(wrapped_label(group,
                               QStringLiteral("Windows 7 绿色版无法启动本机 MCP。请在 Windows 10/11 电脑下载并解压「Velmora报表工具 "
                                              "Win10 版」，用其中的程序下载数据并启动 MCP 桥，再在豆包里连接分析。"),
                               "#334155", 780),
                 1);
  // These two buttons stay enabled on an unsupported system too, since that is where the other
  // edition is needed.
  auto* open_button = action_button(group, QStringLiteral("打开下载地址"), gui::style::PrimaryAction);
  auto* copy_button = action_button(group, QStringLiteral("复制下载链接"), gui::style::SecondaryAction);
  connect(open_button, &QPushButton::clicked, this, [this] { _open_download_url(); });
  connect(copy_button, &QPushButton::clicked, this, [this] { _copy_download_url(); });
  row->addWidget(open_button);
  row->addWidget(copy_button);
  return group;
}

QWidget* AiAnalysisFrame::build_bridge_group() {
  auto* group = new QGroupBox(QStringLiteral("本机 MCP（连本地库）"), this);
  auto* row = new QHBoxLayout(group);
  row->setContentsMargins(8, 8, 8, 8);
  start_button_ = action_button(group, QStringLiteral("启动 MCP 桥"), gui::style::PrimaryAction);
  stop_button_ = action_button(group, QStringLiteral("停止"), gui::style::SecondaryAction);
  copy_button_ = action_button(group, QStringLiteral("复制豆包连接参数"), gui::style::SecondaryAction);
  auto* skill_button = action_button(group, QStringLiteral("打开技能目录"), gui::style::SecondaryAction);
  auto* prototype_button = action_button(group, QStringLiteral("打开演示原型"), gui::style::SecondaryAction);
  connect(start_button_, &QPushButton::clicked, this, [this] { _start_bridge(); });
  connect(stop_button_, &QPushButton::clicked, this, [this] { _stop_bridge(); });
  connect(copy_button_, &QPushButton::clicked, this, [this] { _copy_connector(); });
  connect(skill_button, &QPushButton::clicked, this, [this] { _open_skill_dir(); });
  connect(prototype_button, &QPushButton::clicked, this, [this] { _open_prototype(); });
  for (QPushButton* button : {start_button_, stop_button_, copy_button_, skill_button, prototype_button}) {
    row->addWidget(button);
  }
  row->addStretch(1);
  bridge_status_label_ = new QLabel(group);
  if (seams_.supported) {
    bridge_status_label_->setText(QStringLiteral("桥状态：检测中…"));
    bridge_status_label_->setStyleSheet(QStringLiteral("color: #2d6a4f;"));
  } else {
    bridge_status_label_->setText(QStringLiteral("不支持：") + seams_.unsupported_reason);
    bridge_status_label_->setStyleSheet(QStringLiteral("color: #9a3412;"));
    // Just the buttons that act on a bridge are switched off. The skill folder and the prototype
    // page are opened from disk and need no running bridge.
    for (QPushButton* button : {start_button_, stop_button_, copy_button_}) button->setEnabled(false);
  }
  row->addWidget(bridge_status_label_);
  return group;
}

QWidget* AiAnalysisFrame::build_control_row() {
  auto* bar = new gui::QueryBar(this);
  // Counts the grid columns as they are filled, because the store picker is there for a head store
  // alone. The date fields then start at column 3, otherwise at 0.
  int column = 0;
  if (_is_head_store()) {
    const auto [field, picker] = create_store_picker(bar, 22);
    bar->add_label(0, column++, QStringLiteral("门店名称："));
    bar->grid()->addWidget(field, 0, column++);
    bar->grid()->addWidget(picker, 0, column++);
  }
  const QDate today = seams_.today();
  bar->add_label(0, column++, QStringLiteral("开始日期："));
  // The range offered runs from the first day of the current month to today; on the first of a
  // month both entries show the same day.
  start_entry_ = gui::make_date_entry(bar, QDate(today.year(), today.month(), 1));
  bar->grid()->addWidget(start_entry_, 0, column++);
  bar->add_label(0, column++, QStringLiteral("结束日期："));
  end_entry_ = gui::make_date_entry(bar, today);
  bar->grid()->addWidget(end_entry_, 0, column++);
  download_button_ = action_button(bar, QStringLiteral("下载全部菜单数据"), gui::style::PrimaryAction);
  connect(download_button_, &QPushButton::clicked, this, [this] { _download_all(); });
  bar->grid()->addWidget(download_button_, 0, column++);
  // column now names the first unused column, 8 with the store picker and 5 without it. Giving
  // that one the stretch keeps the fields together on the left.
  bar->grid()->setColumnStretch(column, 1);
  return bar;
}

void AiAnalysisFrame::set_status(const QString& text) {
  if (status_line_) status_line_->setText(text);
}

void AiAnalysisFrame::set_bridge_control_busy(bool busy) {
  // One flag serves both directions: while a start is probing, a stop is refused, and the other
  // way round. The handlers test it as well as the buttons being disabled, so a call that does not
  // come from a click is held back too.
  bridge_control_busy_ = busy;
  start_button_->setEnabled(!busy);
  stop_button_->setEnabled(!busy);
}

bool AiAnalysisFrame::open(const QUrl& url) const {
  return seams_.open_url ? seams_.open_url(url) : QDesktopServices::openUrl(url);
}

void AiAnalysisFrame::_refresh_bridge_status() {
  // The timer ticks every 2.5 s whether or not the last probe has returned. Skipping a tick while
  // one is out keeps slow probes from piling up.
  if (!seams_.supported || probe_in_flight_) return;
  probe_in_flight_ = true;
  // The probe waits up to 1.5 s for an answer: never on the UI thread.
  auto answers = seams_.bridge_answers;
  // The worker gets its own copy of the settings and of the probe, so it does not read the page's
  // members while the UI thread may use them.
  BridgeConfig config = config_;
  gui::run_in_background(this, [this, answers, config](const gui::UiPoster& post) {
    const bool ok = bridge_answers_now(answers, config);
    post([this, ok] {
      // Cleared in the posted callback, next to the label update, so the flag is read and written
      // on one thread and needs no lock.
      probe_in_flight_ = false;
      if (ok) bridge_status_label_->setText(running_status_text(config_));
      else if (bridge_ && bridge_->running()) bridge_status_label_->setText(QStringLiteral("桥状态：启动中…"));
      else bridge_status_label_->setText(QStringLiteral("桥状态：未运行"));
    });
  });
}

void AiAnalysisFrame::_start_bridge() {
  // The start button is disabled in this case; the test also covers calls that reach the method by
  // another way.
  if (!seams_.supported) {
    dialogs().warning(this, QStringLiteral("本系统不支持"),
                      QStringLiteral("当前环境不支持启动本机 MCP 桥。\n\n") + seams_.unsupported_reason +
                          QStringLiteral("\n\n请先用「下载全部菜单数据」补齐本地库；\n若要使用 MCP，请在 Windows 10 或更新的电脑上"
                                         "使用带 MCP 组件的报表工具。"));
    return;
  }
  if (bridge_control_busy_) return;
  // The probe waits up to 1.5 s for a bridge that hangs: it runs off the UI thread and the
  // start goes on once it has answered.
  set_bridge_control_busy(true);
  auto answers = seams_.bridge_answers;
  BridgeConfig config = config_;
  gui::run_in_background(this, [this, answers, config](const gui::UiPoster& post) {
    const bool running = bridge_answers_now(answers, config);
    post([this, running] {
      // Released before the answer is acted on, so each way out of start_unless_running, including
      // its error dialogs, leaves the buttons usable.
      set_bridge_control_busy(false);
      start_unless_running(running);
    });
  });
}

// Second half of _start_bridge, run on the UI thread once the probe is back. The tests go from
// harmless to final: a bridge that answers, a child of this page still starting, absent
// components, and then the launch. Nothing is launched or written before the first three have
// passed.
void AiAnalysisFrame::start_unless_running(bool already_running) {
  if (already_running) {
    set_status(QStringLiteral("MCP 桥已在运行"));
    dialogs().information(this, QStringLiteral("提示"), QStringLiteral("MCP 桥已在运行：\n") + q(mcp_url(config_)));
    return;
  }
  // The child is alive but its probe failed, which is normal in its first moments. Without this
  // test a second click would launch another bridge beside it.
  if (bridge_ && bridge_->running()) {
    set_status(QStringLiteral("MCP 桥正在启动…"));
    return;
  }
  // The seam may be empty; that counts as nothing missing.
  if (const QStringList missing = seams_.missing_components ? seams_.missing_components() : QStringList();
      !missing.isEmpty()) {
    dialogs().error(this, QStringLiteral("缺少依赖"),
                    QStringLiteral("MCP 桥缺少以下组件：") + missing.join(QStringLiteral("、")) +
                        QStringLiteral("\n开发环境：请安装这些组件后重新构建本程序（bash scripts/setup.sh）。"
                                       "\n打包程序：请使用带 MCP 组件的安装包。"));
    return;
  }
  const std::filesystem::path folder = bridge_folder();
  try {
    // Reached with bridge_ either empty or holding a process that is no longer running, so the
    // assignment does not replace a live child. If launch throws, bridge_ stays as it was and no
    // pid file is written.
    bridge_ = LaunchedBridge::launch(seams_.executable, folder / "bridge.last.log");
  } catch (const std::exception& error) {
    dialogs().error(this, QStringLiteral("错误"), QStringLiteral("无法启动 MCP 桥：") + q(error.what()));
    return;
  }
  // _stop_bridge passes this same path to stop_bridges, so the id is on disk in addition to being
  // held in bridge_.
  write_pid_file(folder / "bridge.pid", bridge_->pid());
  set_status(QStringLiteral("正在启动 MCP 桥…"));
  bridge_status_label_->setText(QStringLiteral("桥状态：启动中…"));
  // The launch returning says just that a process exists. Whether it serves requests is found out
  // by the watcher, which reports success or failure later.
  watch_start_up(bridge_->pid());
}

// Polls a freshly launched bridge from a worker until it answers, its process ends or the probes
// run out, then posts one result. It is given the pid and not bridge_, because a stop on the UI
// thread may move bridge_ away while this loop is still running.
void AiAnalysisFrame::watch_start_up(pid_t pid) {
  auto answers = seams_.bridge_answers;
  auto wait = seams_.pause;
  BridgeConfig config = config_;
  // Must be the same path that start_unless_running gives to launch, or the failure message would
  // show no log or a stale one.
  const std::filesystem::path log = bridge_folder() / "bridge.last.log";
  const QString executable = q(seams_.executable.string());
  gui::run_in_background(this, [=, this](const gui::UiPoster& post) {
    for (int attempt = 0; attempt < kStartUpProbes; ++attempt) {
      // The pause comes before the probe, as a process launched a moment ago has had no time to
      // open its port.
      pause_for(wait, kStartUpProbeGap);
      if (bridge_answers_now(answers, config)) {
        post([this] {
          set_status(QStringLiteral("MCP 桥已启动"));
          bridge_status_label_->setText(running_status_text(config_));
          dialogs().information(this, QStringLiteral("已启动"),
                                QStringLiteral("本机 MCP 已就绪：\n") + q(mcp_url(config_)) +
                                    QStringLiteral("\n\n请复制豆包连接参数并在豆包中配置。"));
        });
        return;
      }
      // A child that has ended will not answer any more, so the remaining attempts are skipped and
      // the user sees the log at once. The test follows the probe, so an answer in the same round
      // still counts as success.
      if (child_has_exited(pid)) break;
    }
    // Read here on the worker, after the wait is over, so that it holds what the bridge wrote up
    // to its failure and the UI thread does no file reading.
    const QString tail = log_tail(log);
    post([this, tail, executable] {
      QString text = QStringLiteral("未能连上 /health。\n可执行文件：") + executable +
                     QStringLiteral("\n开发环境：请确认构建包含 MCP 桥组件（cpp-httplib），再重新构建。"
                                    "\n打包程序：请使用带 MCP 组件的安装包。");
      if (!tail.isEmpty()) text += QStringLiteral("\n\n桥进程日志：\n") + tail;
      set_status(QStringLiteral("MCP 桥启动失败"));
      dialogs().error(this, QStringLiteral("启动失败"), text);
    });
  });
}

void AiAnalysisFrame::_stop_bridge() {
  if (bridge_control_busy_) return;
  // Ending a bridge waits for it (up to a few seconds): off the UI thread. The launched bridge
  // goes with the job, which forgets it as the stop always did.
  set_bridge_control_busy(true);
  StopSeams stop;
  stop.executable = seams_.executable;
  // Init captures copy the probe and the settings into the function, which runs on the worker and
  // must not reach back into the page.
  stop.bridge_answers = [answers = seams_.bridge_answers, config = config_] {
    return bridge_answers_now(answers, config);
  };
  stop.pause = [wait = seams_.pause](std::chrono::milliseconds time) { pause_for(wait, time); };
  // Shared only so that the job (a copyable function) can carry it.
  auto own = std::make_shared<std::unique_ptr<LaunchedBridge>>(std::move(bridge_));
  const std::filesystem::path pid_file = bridge_folder() / "bridge.pid";
  const int port = config_.port;
  gui::run_in_background(this, [this, stop, own, pid_file, port](const gui::UiPoster& post) {
    // stop_bridges works on the pointer inside own and may reset it; whatever is left there is
    // released when the last copy of the job goes.
    StopOutcome outcome = stop_bridges(*own, pid_file, port, stop);
    post([this, outcome] {
      set_bridge_control_busy(false);
      show_stop_outcome(outcome);
    });
  });
}

// Reports a finished stop in one of four ways: still answering, some processes ended, none ended
// but foreign programs found, or nothing found. Programs left alone are listed in each of the
// first three, so the user learns why they were not ended.
void AiAnalysisFrame::show_stop_outcome(const StopOutcome& outcome) {
  const QString others = outcome.left_alone.empty() ? QString() : QStringLiteral("\n\n") + left_alone_text(outcome.left_alone);
  // Tested ahead of the list of ended processes: if something still answers on the port the stop
  // has failed, even when one or more processes were ended.
  if (outcome.still_answering) {
    set_status(QStringLiteral("停止失败，端口仍被占用"));
    const QString tried = outcome.stopped.empty() ? QStringLiteral("（无）")
                                                  : "[" + joined_ids(outcome.stopped, QStringLiteral(", ")) + "]";
    dialogs().error(this, QStringLiteral("停止失败"),
                    QStringLiteral("已尝试结束进程 ") + tried + QStringLiteral("，但 ") + q(mcp_url(config_)) +
                        QStringLiteral(" 仍在响应。\n请在终端运行 ss -ltnp 'sport = :%1' 找到监听该端口的进程，"
                                       "再用 kill <PID> 手动结束。")
                            .arg(config_.port) +
                        others);
    return;
  }
  // Set directly so the label does not show the old state until the next status probe.
  bridge_status_label_->setText(QStringLiteral("桥状态：未运行"));
  if (!outcome.stopped.empty()) {
    set_status(QStringLiteral("已停止 MCP 桥（PID ") + joined_ids(outcome.stopped, QStringLiteral(", ")) + "）");
    dialogs().information(this, QStringLiteral("已停止"),
                          QStringLiteral("已结束 MCP 桥进程：\n") + joined_ids(outcome.stopped, QStringLiteral(", ")) +
                              others);
  } else if (!outcome.left_alone.empty()) {
    set_status(QStringLiteral("MCP 桥未在运行"));
    dialogs().warning(this, QStringLiteral("提示"), QStringLiteral("未发现运行中的 MCP 桥。") + others);
  } else {
    set_status(QStringLiteral("MCP 桥未在运行"));
    dialogs().information(this, QStringLiteral("提示"), QStringLiteral("未发现运行中的 MCP 桥（端口空闲）。"));
  }
}

void AiAnalysisFrame::copy_to_clipboard(const QString& text, const QString& tip) {
  // The clipboard is filled before the dialog opens, so the text can already be pasted while the
  // message is on screen.
  QGuiApplication::clipboard()->setText(text);
  set_status(tip);
  dialogs().information(this, QStringLiteral("已复制"), tip);
}

void AiAnalysisFrame::_copy_connector() {
  if (!seams_.supported) {
    dialogs().warning(this, QStringLiteral("本系统不支持"),
                      QStringLiteral("当前环境无法运行 MCP 桥，无需复制连接参数。\n\n请在 Windows 10 或更新、带 MCP "
                                     "组件的环境中使用。"));
    return;
  }
  copy_to_clipboard(connector_text(config_), QStringLiteral("已复制豆包连接参数到剪贴板"));
}

void AiAnalysisFrame::_open_download_url() {
  // Strict parsing makes a malformed address invalid instead of having Qt repair it. The test
  // below then refuses a file path or plain http by its scheme, and an https text with no host by
  // the last condition.
  const QUrl url(q(config_.download_url), QUrl::StrictMode);
  // Only a web address of the maker's site: never a local program or file named in the settings.
  if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty()) {
    dialogs().error(this, QStringLiteral("错误"),
                    QStringLiteral("下载地址无效（只打开 https:// 地址），请检查设置 win10DownloadUrl：\n") +
                        q(config_.download_url));
    return;
  }
  open(url);
  set_status(QStringLiteral("已在浏览器打开 Win10 版下载地址"));
}

void AiAnalysisFrame::_copy_download_url() {
  copy_to_clipboard(q(config_.download_url), QStringLiteral("已复制 Win10 报表工具下载链接到剪贴板"));
}

void AiAnalysisFrame::_open_prototype() {
  const std::filesystem::path page = seams_.data_dir / "prototypes" / "ai-analysis-prototype.html";
  // The overload taking an error code does not throw, so a missing or unreadable path simply
  // counts as "not a file" and ends in the dialog below.
  std::error_code error;
  if (!std::filesystem::is_regular_file(page, error)) {
    dialogs().error(this, QStringLiteral("错误"), QStringLiteral("未找到原型文件：\n") + q(page.string()));
    return;
  }
  // fromLocalFile escapes characters such as blanks or "#" in the path, which would be misread if
  // the path were parsed as an address.
  open(QUrl::fromLocalFile(q(page.string())));
  set_status(QStringLiteral("已在浏览器打开演示原型"));
}

void AiAnalysisFrame::_open_skill_dir() {
  const std::filesystem::path folder = seams_.data_dir / "skills" / "velmora-report-ai";
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    dialogs().error(this, QStringLiteral("错误"), QStringLiteral("未找到技能目录：\n") + q(folder.string()));
    return;
  }
  const QString path = q(folder.string());
  const bool opened = open(QUrl::fromLocalFile(path));
  // Written whether or not the folder opened, so the path stays readable on the page after the
  // dialog is closed.
  set_status(QStringLiteral("技能目录：") + path);
  if (opened) return;
  // No file manager took the folder: show where it is, with a way to copy the path.
  const QString text = QStringLiteral("未能打开文件管理器。技能目录位于：\n") + path +
                       QStringLiteral("\n\n点击「是」复制该路径，再到文件管理器或豆包中粘贴。");
  if (dialogs().ask_yes_no(this, QStringLiteral("技能目录"), text) == gui::Answer::Yes) {
    copy_to_clipboard(path, QStringLiteral("已复制技能目录路径到剪贴板"));
  }
}

// Checks the input, asks for consent and then runs the report downloads in the background. Each
// refusal returns before busy_ is set, so an abandoned attempt leaves nothing to undo; from there
// on finish_bulk_download has to run to make the button usable again.
void AiAnalysisFrame::_download_all() {
  if (busy_) return;
  if (!services_) {
    dialogs().error(this, QStringLiteral("错误"), QStringLiteral("未绑定主程序，无法下载。"));
    return;
  }
  const QString start_text = start_entry_->text().trimmed();
  const QString end_text = end_entry_->text().trimmed();
  // Unreadable text comes back as an invalid QDate, which has to be sorted out before the
  // comparisons below mean anything.
  const QDate start = gui::parse_entry_date(start_text);
  const QDate end = gui::parse_entry_date(end_text);
  const QDate today = seams_.today();
  if (!start.isValid() || !end.isValid()) {
    dialogs().error(this, QStringLiteral("错误"), QStringLiteral("日期格式请用 yyyy-mm-dd。"));
    return;
  }
  if (start > end) {
    dialogs().warning(this, QStringLiteral("提示"), QStringLiteral("开始日期不能晚于结束日期。"));
    return;
  }
  // Testing the end alone is enough: the start is known by now not to be later than the end.
  if (end > today) {
    dialogs().warning(this, QStringLiteral("提示"),
                      QStringLiteral("结束日期不能大于今天（") + today.toString(Qt::ISODate) + QStringLiteral("）。"));
    return;
  }
  if (start.daysTo(end) > kConfirmAboveDays &&
      dialogs().ask_yes_no(this, QStringLiteral("确认"),
                           QStringLiteral("区间超过约 3 个月，下载全部菜单可能较慢，是否继续？")) != gui::Answer::Yes) {
    return;
  }
  const gui::SelectedStores selection = _get_selected_store_list();
  // No selection becomes an empty list, which here stands for the user's own store; the question
  // below words that case with the store's name instead of a count.
  const std::vector<Json> store_list = selection.stores.value_or(std::vector<Json>{});
  // Collected before the question is asked, because the question quotes the number of jobs and an
  // empty list makes it pointless.
  std::vector<reports::BulkDownloadJob> jobs = reports::bulk_download_jobs(*services_);
  if (jobs.empty()) {
    dialogs().error(this, QStringLiteral("错误"), QStringLiteral("未找到可下载的报表服务。"));
    return;
  }
  QString stores_text;
  if (selection.stores) {
    stores_text = QString::number(selection.stores->size()) + QStringLiteral(" 家店");
  } else {
    std::string own;
    try {
      own = api_client().auth().store_name;
    } catch (const std::exception&) {
      // not logged in: the own store has no name yet
    }
    stores_text = own.empty() ? QStringLiteral("当前门店") : q(own);
  }
  const QString question = QStringLiteral("将按「下载缺失」为以下范围补齐全部菜单数据：\n\n店铺：") + stores_text +
                           QStringLiteral("\n日期：") + start_text + QStringLiteral(" ～ ") + end_text +
                           QStringLiteral("\n菜单：") + QString::number(jobs.size()) +
                           QStringLiteral(" 类\n\n已缓存日期会跳过；可能需要较长时间，是否继续？");
  if (dialogs().ask_yes_no(this, QStringLiteral("确认下载"), question) != gui::Answer::Yes) return;

  // Set together with the disabled button and ahead of the job, so a second call returns at the
  // top. finish_bulk_download undoes both.
  busy_ = true;
  download_button_->setEnabled(false);
  set_status(QStringLiteral("开始下载全部菜单数据…"));
  const store::ProgressCallback panel = progress_panel_->start();
  const std::string from = s(start_text), to = s(end_text);
  gui::run_in_background(this, [this, jobs = std::move(jobs), panel, from, to, store_list, start_text,
                                end_text](const gui::UiPoster& post) {
    reports::BulkDownloadHooks hooks;
    hooks.status = [panel](const std::string& text) { panel(text); };
    // Wraps the panel's callback anew for each job. Text gets the job's label in front, so prefix
    // "A" and text "3/10" show as "A：3/10", while counts and the stop request pass through
    // unchanged. Without the third function a stop pressed in the panel would not reach the
    // running job.
    hooks.job_progress = [panel](const std::string& prefix) {
      return store::ProgressCallback([panel, prefix](const std::string& text) { panel(prefix + "：" + text); },
                                     [panel](const store::DownloadProgress& counts) { panel.counts(counts); },
                                     [panel] { return panel.stop_requested(); });
    };
    // Writes a failure to the console as it is reported; the dialog at the end is filled from
    // result.failures.
    hooks.failed = [](const std::string&, const std::string& label, const std::string& failure) {
      std::cout << "[全部下载失败] " << label << ": " << failure << std::endl;
    };
    const reports::BulkDownloadResult result = reports::run_bulk_download(jobs, from, to, store_list, hooks);
    // The result is copied into the callback, since the worker's own variable is gone by the time
    // the UI thread runs it.
    post([this, result, start_text, end_text] { finish_bulk_download(result, start_text, end_text); });
  });
}

void AiAnalysisFrame::finish_bulk_download(const reports::BulkDownloadResult& result, const QString& start,
                                           const QString& end) {
  // The page is put back in order before any result is looked at, so none of the returns below can
  // leave the button disabled or busy_ set.
  progress_panel_->finish();
  busy_ = false;
  download_button_->setEnabled(true);
  const QString count = QString::number(result.job_count);
  // Another bulk download held the field, so this outcome has no counts or failures worth showing
  // and is handled first.
  if (result.busy) {
    set_status(QStringLiteral("已有一个全部下载正在进行，请等它结束后再试"));
    dialogs().warning(this, QStringLiteral("提示"), QStringLiteral("已有一个全部下载正在进行（可能在另一个页面），请等它结束后再试。"));
    return;
  }
  QStringList failures;
  for (const std::string& failure : result.failures) failures << q(failure);
  // Comes before the plain failure case because a stopped run can have failures as well. This
  // message names the interrupted job, the jobs not run and the failures, leaving out a list that
  // is empty.
  if (result.stopped) {
    QStringList not_run;
    for (const std::string& label : result.not_run) not_run << q(label);
    set_status(QStringLiteral("已停止全部下载：成功 %1，失败 %2").arg(result.successes).arg(result.failures.size()));
    QString text = QStringLiteral("「") + q(result.stopped_job) + QStringLiteral("」下载到一半时停止，已完成的店日已保存。");
    if (!not_run.isEmpty()) text += QStringLiteral("\n未运行：") + not_run.join(QStringLiteral("、"));
    if (!failures.isEmpty()) text += QStringLiteral("\n\n失败：\n") + failures.join('\n');
    dialogs().information(this, QStringLiteral("已停止"), text);
    return;
  }
  if (!failures.isEmpty()) {
    set_status(QStringLiteral("全部下载结束：成功 %1，失败 %2").arg(result.successes).arg(failures.size()));
    // With 12 jobs, 10 successes and 2 failures this reads "成功 10 / 12" and "失败 2", followed by
    // one failure per line.
    dialogs().warning(this, QStringLiteral("部分失败"),
                      QStringLiteral("成功 %1 / %2\n失败 %3：\n\n").arg(result.successes).arg(count).arg(failures.size()) +
                          failures.join('\n'));
    return;
  }
  // Reached when the run was neither refused nor stopped and has no failures, so the full job
  // count can be given as ready.
  set_status(QStringLiteral("全部菜单数据已就绪（") + count + QStringLiteral(" 类）"));
  dialogs().information(this, QStringLiteral("下载完成"),
                        QStringLiteral("已按缺失补齐 ") + count + QStringLiteral(" 类菜单数据。\n") + start +
                            QStringLiteral(" ～ ") + end + QStringLiteral("\n\n可启动 MCP 桥后在豆包中分析。"));
}

}  // namespace tabrix::bridge::ui

#include "moc_ai_analysis_frame.cpp"  // meta-object code built here, not in a unit that parses Qt again
