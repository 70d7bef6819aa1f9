/*
 * Shows the download page and runs the stock export from it. The stock card holds the store
 * choice, the zero-stock option and the export button; a click turns these into a store list and
 * options and hands them to a background job. That job calls export_stock_csv and touches no
 * widget itself: progress, result and failure all go back through the poster. The export button is
 * disabled before the job starts, and both ending methods enable it again.
 */
#include "reports/stock_export/ui/download_reports_frame.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "api/api_client.h"
#include "app/gui/background_job.h"
#include "app/gui/dialogs.h"
#include "app/gui/main_window.h"
#include "app/gui/query_bar.h"
#include "app/gui/store_text.h"
#include "app/gui/styles.h"
#include "reports/stock_export/stock_export.h"
#include "store/csv_writer.h"

namespace tabrix::reports::stock_export {

namespace {
QString qt(const std::string& text) { return QString::fromStdString(text); }

// With an empty context, stores_to_export finds no store name and falls back to "当前店铺".
api::AuthContext context_of(api::ApiClient& client) {
  try {
    return client.auth();
  } catch (const api::ApiError&) {
    return {};  // not logged in (tests): the own store stays unnamed
  }
}
}  // namespace

DownloadReportsFrame::DownloadReportsFrame(QWidget* parent, api::ApiClient& api_client, gui::MainApplication* main_app)
    : gui::BaseMenuFrame(parent, api_client, main_app),
      gui::StoreSelectionMixin(static_cast<gui::BaseMenuFrame&>(*this)) {
  _init_store_selection_state();
}

void DownloadReportsFrame::_build_widgets() {
  body()->addWidget(build_title());
  body()->addSpacing(10);
  body()->addWidget(build_stock_card());
  body()->addStretch(1);  // further export cards go above this
}

QWidget* DownloadReportsFrame::build_title() {
  auto* frame = new QFrame(this);
  gui::set_style_class(frame, gui::style::Search);
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(15, 15, 15, 15);
  auto* title = new QLabel(QStringLiteral("下载报表"), frame);
  title->setFont(gui::ui_font(12, true));
  auto* hint = new QLabel(QStringLiteral("选择店铺与导出方式后，点击对应导出按钮；下方可继续增加其它资料导出。"), frame);
  hint->setFont(gui::ui_font(9));
  hint->setStyleSheet(QStringLiteral("color: #666;"));
  hint->setWordWrap(true);
  layout->addWidget(title);
  layout->addWidget(hint);
  return frame;
}

// Every widget made here has the card as its parent, so Qt deletes them with it; the member
// pointers do not own them.
QWidget* DownloadReportsFrame::build_stock_card() {
  auto* card = new QGroupBox(QStringLiteral("导出门店商品库存"), this);
  auto* line = new QHBoxLayout(card);
  line->setContentsMargins(10, 10, 10, 10);
  if (_is_head_store()) {
    line->addWidget(gui::make_search_label(card, QStringLiteral("门店："), 5));
    const auto [field, picker] = create_store_picker(card, 22);
    line->addWidget(field);
    line->addWidget(picker);
  } else {
    const api::AuthContext context = context_of(api_client());
    line->addWidget(new QLabel(QStringLiteral("当前门店："), card));
    line->addWidget(new QLabel(gui::_format_store_name_with_code(context.store_name, context.store_sys_code), card));
  }
  exclude_zero_box_ = new QCheckBox(QStringLiteral("排除零库存"), card);
  exclude_zero_box_->setChecked(true);
  line->addSpacing(10);
  line->addWidget(exclude_zero_box_);

  export_button_ = new QPushButton(QStringLiteral("导出为 CSV"), card);
  gui::set_style_class(export_button_, gui::style::PrimaryAction);
  connect(export_button_, &QPushButton::clicked, this, &DownloadReportsFrame::export_stock);
  line->addWidget(export_button_);

  stock_status_ = new QLabel(card);
  // The stretch factor gives the status text the spare width of the row, so longer progress texts
  // have room.
  line->addWidget(stock_status_, 1);
  return card;
}

void DownloadReportsFrame::export_stock() {
  // Without a main application the list is empty, and stores_to_export then picks the account's
  // own store, even for a head store.
  const std::vector<api::StoreRecord> listed =
      main_app() != nullptr ? main_app()->_all_stores_list() : std::vector<api::StoreRecord>{};
  const std::vector<StoreToExport> stores =
      stores_to_export(context_of(api_client()), listed, select_all_stores, selected_store_ids);
  // Empty only for a head store with a list: all were chosen but none has an id, or no picked id
  // is in the list. Picking nothing exports the own store instead.
  if (stores.empty()) {
    dialogs().information(this, QStringLiteral("提示"), QStringLiteral("请先选择要导出的店铺。"));
    return;
  }
  const auto folder = dialogs().choose_folder(this, QStringLiteral("选择保存 CSV 的文件夹"));
  // A cancelled dialog must return before the button is disabled, since no job would follow to
  // enable it again.
  if (!folder) return;

  stock_status_->setText(QStringLiteral("正在导出…"));
  export_button_->setEnabled(false);
  StockExportOptions options;
  options.exclude_zero_stock = exclude_zero_box_->isChecked();
  options.page_size = kPageSize;
  const std::filesystem::path file =
      std::filesystem::path(folder->toStdString()) / merged_stock_file_name(std::chrono::system_clock::now());
  // Stores, options and file are copied into the job because this method returns while it runs. It
  // is mutable so that it can set the progress callback on its own copy of the options.
  gui::run_in_background(this, [this, &client = api_client(), stores, options, file](const gui::UiPoster& post) mutable {
    // The callback runs on the job's thread, so the text is copied into the posted call. It refers
    // to `post`, so it must not be used after the job returns.
    options.progress = [this, &post](const std::string& text) { post([this, text] { stock_status_->setText(qt(text)); }); };
    try {
      const StockExportResult result = export_stock_csv(client, stores, file, options);
      // A failed store does not throw; it arrives here in the result's errors. No stop_requested
      // is set, so the result is never a stopped one, for which no file would exist.
      post([this, result, file] {
        finish_export(qt(file.string()), result.stores, result.lines_written, result.errors);
      });
    } catch (const std::exception& error) {
      // The file could not be written (nothing of it is left) or something else went wrong.
      const QString text = QStringLiteral("导出失败：") + QString::fromUtf8(error.what());
      post([this, text] { fail_export(text); });
    }
  });
}

void DownloadReportsFrame::finish_export(const QString& file, int stores, long long lines,
                                         const std::vector<std::string>& errors) {
  export_button_->setEnabled(true);
  if (errors.empty()) {
    stock_status_->setText(QStringLiteral("已合并导出 %1 个门店，共 %2 条记录。").arg(stores).arg(lines));
    dialogs().information(this, QStringLiteral("导出完成"),
                          QStringLiteral("已保存到：%1\n共 %2 条记录（%3 个门店合并）。").arg(file).arg(lines).arg(stores));
    return;
  }
  stock_status_->setText(QStringLiteral("部分导出失败"));
  QString text = QStringLiteral("已合并导出 %1 个门店，共 %2 条记录。\n\n失败门店：")
                     .arg(stores - static_cast<int>(errors.size()))
                     .arg(lines);
  for (std::size_t i = 0; i < errors.size() && i < kListedFailures; ++i) text += QStringLiteral("\n") + qt(errors[i]);
  // The number is the total of failures, not just those left out of the list.
  if (errors.size() > kListedFailures) text += QStringLiteral("\n…等 %1 项").arg(errors.size());
  dialogs().warning(this, QStringLiteral("导出完成"), text);
}

void DownloadReportsFrame::fail_export(const QString& text) {
  export_button_->setEnabled(true);
  stock_status_->setText(text);
  dialogs().error(this, QStringLiteral("错误"), text);
}

}  // namespace tabrix::reports::stock_export

#include "moc_download_reports_frame.cpp"  // meta-object code built here, not in a unit that parses Qt again
