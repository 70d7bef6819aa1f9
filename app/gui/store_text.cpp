/*
 * Reads fields out of store records and composes the lines, names and export file names shown to
 * the user. store_field() is the tolerant reader beneath the picker line: a missing or unsuitable
 * field becomes an empty string, and the composing functions then choose a fallback text.
 */
#include "app/gui/store_text.h"

#include <QStringList>

#include "store/download_cycle.h"

namespace tabrix::gui {

std::string store_field(const Json& record, const char* key) {
  if (!record.is_object()) return {};
  const auto it = record.find(key);
  if (it == record.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  // A numeric id 42 becomes "42", so it compares equal to the same id stored as a string.
  if (it->is_number()) return it->dump();
  return {};
}

QString _format_store_name_with_code(const std::string& name, const std::string& code) {
  QString shown_name = QString::fromStdString(name).trimmed();
  if (shown_name.isEmpty()) shown_name = QStringLiteral("当前店铺");
  const QString shown_code = QString::fromStdString(code).trimmed();
  if (shown_code.isEmpty()) return shown_name;
  // The two-argument arg() fills both places in one pass, so a "%2" inside a store name is not
  // replaced by the code.
  return QStringLiteral("%1 (%2)").arg(shown_name, shown_code);
}

QString store_display_name(const Json& record) {
  const std::string name = store::store_display_name(record);
  return name.empty() ? QStringLiteral("未命名店铺") : QString::fromStdString(name);
}

QString store_picker_line(const Json& record) {
  const QString name = QString::fromStdString(store_field(record, "storeName")).trimmed();
  const QString code = QString::fromStdString(store_field(record, "storeSysCode")).trimmed();
  if (name.isEmpty()) return store_display_name(record);
  if (!code.isEmpty()) return QStringLiteral("%1 (%2)").arg(name, code);
  return name;
}

// Replaces one character by one, so the length stays the same: "a/b:c" becomes "a_b_c".
QString sanitize_file_name_part(const QString& part) {
  static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
  QString result = part;
  for (QChar& ch : result) {
    if (forbidden.contains(ch)) ch = QLatin1Char('_');
  }
  return result;
}

QString range_text(const QString& from, const QString& to) {
  return from == to ? QStringLiteral("%1_%2").arg(from, to) : QStringLiteral("%1至%2").arg(from, to);
}

QString default_export_file_name(const std::vector<QString>& parts) {
  QStringList cleaned;
  for (const QString& part : parts) cleaned << sanitize_file_name_part(part);
  return cleaned.join(QLatin1Char('_')) + QStringLiteral(".csv");
}

}  // namespace tabrix::gui
