#pragma once
// Texts derived from store records and export names; pure functions shared by
// the store picker, the screens and their tests.
#include <string>
#include <vector>

#include <QString>

#include "common/json.h"

namespace tabrix::gui {

// A store record field as text: strings as they are, numbers in decimal, anything else empty.
std::string store_field(const Json& record, const char* key);

// "{name} ({code})", the name alone without a code; "当前店铺" for an empty name.
QString _format_store_name_with_code(const std::string& name, const std::string& code);

// How a chosen store is named: its name, else its system code, else its id (a store may have no
// name); "未命名店铺" when it has none of them.
QString store_display_name(const Json& record);

// One line of the store picker: "{storeName} ({storeSysCode})", the name alone, or for a store
// without a name its system code or id.
QString store_picker_line(const Json& record);

// Replaces < > : " / \ | ? * by "_" so a text can be part of a file name.
QString sanitize_file_name_part(const QString& part);

// "{from}_{to}" for a single day or month, "{from}至{to}" for a range.
QString range_text(const QString& from, const QString& to);

// parts joined with "_" (each sanitised) + ".csv", e.g.
// default_export_file_name({store, "销售分类统计", range_text(from, to)}).
QString default_export_file_name(const std::vector<QString>& parts);

}  // namespace tabrix::gui
