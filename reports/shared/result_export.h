#pragma once
// A report's result as the files and answers every surface writes: the CSV file of the screen's
// export, the Excel workbook, the JSON rows. A result of several tables writes them one after
// another (CSV), one sheet each (Excel), or as an object of arrays keyed by the tables' keys (JSON).
#include <filesystem>
#include <string>

#include "common/json.h"
#include "reports/shared/report_descriptor.h"

namespace tabrix::reports {

// GB 18030, headings first. Several tables: each after its title line (an empty line between),
// its empty text standing for a table without rows. Throws store::CsvWriteError.
void write_result_csv(const std::filesystem::path& path, const ReportResult& result);

// Figures as number cells with the shown places, the total row in bold; the sheet named after
// the report. Throws store::XlsxWriteError.
void write_result_xlsx(const std::filesystem::path& path, const ReportResult& result, const std::string& sheet_name);

// Each row an object keyed by the headings in order, the cells' texts as the file holds them.
Json result_json(const ReportResult& result);
Json table_json(const ResultTable& table);

}  // namespace tabrix::reports
