#pragma once
// "导出CSV" and "导出Excel" share one flow on every screen: the same rows, the same proposed
// name (".csv" or ".xlsx"), a save dialog titled after the button, one writer per format.
//
// Adopting the Excel choice beside a screen's CSV export:
//
//   auto* buttons = new ExportButtons(bar);                    // "导出CSV" and "导出Excel"
//   grid->addWidget(buttons, 0, 50, Qt::AlignRight);
//   connect(buttons, &ExportButtons::export_requested, this, [this](ExportFormat f) { export_rows(f); });
//   ...
//   void Screen::export_rows(ExportFormat format) {
//     ...rows and name parts as for the CSV file...
//     const auto path = ask_export_path(dialogs(), this, format, default_export_file_name(parts));
//     if (!path) return;
//     write_report_file(format, *path, headings, rows, xlsx_options, [&] { service.export_to_csv(rows, *path); });
//   }
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "store/report_row.h"
#include "store/xlsx_writer.h"

class QPushButton;

namespace tabrix::gui {

class Dialogs;

enum class ExportFormat { Csv, Excel };

// The save dialog for the format: title "导出CSV" / "导出Excel", its file types, the proposed
// name with the format's extension (a proposed ".csv" name becomes ".xlsx" for Excel). The
// chosen path, its extension added when it has none; nothing when cancelled.
std::optional<std::filesystem::path> ask_export_path(Dialogs& dialogs, QWidget* parent, ExportFormat format,
                                                     const QString& proposed_csv_name);

// Writes the rows: write_csv for CSV (the report's own export_to_csv), the one Excel writer
// otherwise. Throws what the writers throw.
void write_report_file(ExportFormat format, const std::filesystem::path& path, const std::vector<std::string>& headings,
                       const std::vector<store::ReportRow>& rows, const store::XlsxOptions& xlsx_options,
                       const std::function<void()>& write_csv);

// "导出CSV" and "导出Excel" side by side (SecondaryAction).
class ExportButtons : public QWidget {
  Q_OBJECT
 public:
  explicit ExportButtons(QWidget* parent);
  QPushButton* csv_button() const { return csv_; }
  QPushButton* excel_button() const { return excel_; }

 signals:
  void export_requested(tabrix::gui::ExportFormat format);

 private:
  QPushButton* csv_;
  QPushButton* excel_;
};

}  // namespace tabrix::gui
