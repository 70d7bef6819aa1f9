/*
 * Takes a report export from the button click to the written file. ExportButtons turns either
 * click into one signal carrying the format; the screen then passes that format to ask_export_path
 * and, if a path comes back, to write_report_file. The format must be the same in both calls,
 * since the path's extension and the writer are chosen separately.
 */
#include "app/gui/report_export.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>

#include "app/gui/dialogs.h"
#include "app/gui/styles.h"

namespace tabrix::gui {

std::optional<std::filesystem::path> ask_export_path(Dialogs& dialogs, QWidget* parent, ExportFormat format,
                                                     const QString& proposed_csv_name) {
  const bool excel = format == ExportFormat::Excel;
  QString proposed = proposed_csv_name;
  // Only a trailing .csv, in any letter case, is swapped: "sales.CSV" becomes "sales.xlsx", while
  // "sales" goes to the dialog unchanged.
  if (excel && proposed.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) {
    proposed.chop(4);
    proposed += QStringLiteral(".xlsx");
  }
  const auto chosen = excel ? dialogs.save_file(parent, QStringLiteral("导出Excel"), proposed,
                                                QStringLiteral("Excel 工作簿 (*.xlsx);;所有文件 (*.*)"))
                            : dialogs.save_file(parent, QStringLiteral("导出CSV"), proposed,
                                                QStringLiteral("CSV 文件 (*.csv);;所有文件 (*.*)"));
  if (!chosen || chosen->isEmpty()) return std::nullopt;
  QString path = *chosen;
  // An extension the user typed is kept even if it belongs to another format: "a.txt" stays
  // "a.txt", and "a" becomes "a.csv" or "a.xlsx".
  if (QFileInfo(path).suffix().isEmpty()) path += excel ? QStringLiteral(".xlsx") : QStringLiteral(".csv");
  return std::filesystem::path(path.toStdString());
}

void write_report_file(ExportFormat format, const std::filesystem::path& path, const std::vector<std::string>& headings,
                       const std::vector<store::ReportRow>& rows, const store::XlsxOptions& xlsx_options,
                       const std::function<void()>& write_csv) {
  if (format == ExportFormat::Csv) {
    // The callback gets no arguments, so the caller must capture the same rows and path it passes
    // here; path, headings and rows are not used on this branch.
    write_csv();
  } else {
    store::write_xlsx_file(path, headings, rows, xlsx_options);
  }
}

ExportButtons::ExportButtons(QWidget* parent)
    : QWidget(parent),
      csv_(new QPushButton(QStringLiteral("导出CSV"), this)),
      excel_(new QPushButton(QStringLiteral("导出Excel"), this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  for (QPushButton* button : {csv_, excel_}) {
    set_style_class(button, style::SecondaryAction);
    layout->addWidget(button);
  }
  connect(csv_, &QPushButton::clicked, this, [this] { emit export_requested(ExportFormat::Csv); });
  connect(excel_, &QPushButton::clicked, this, [this] { emit export_requested(ExportFormat::Excel); });
}

}  // namespace tabrix::gui

#include "moc_report_export.cpp"  // meta-object code built here, not in a unit that parses Qt again
