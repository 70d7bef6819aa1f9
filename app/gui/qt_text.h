#pragma once
// Short conversions between the core's UTF-8 texts and Qt's, for screen code.
#include <string>
#include <string_view>

#include <QString>

namespace tabrix::gui {

inline QString q(const std::string& text) { return QString::fromStdString(text); }
inline QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
inline QString q(const char* text) { return QString::fromUtf8(text); }
inline std::string s(const QString& text) { return text.toStdString(); }

}  // namespace tabrix::gui
