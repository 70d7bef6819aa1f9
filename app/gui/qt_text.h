#pragma once
// Short conversions between the core's UTF-8 texts and Qt's, for screen code.
#include <string>

#include <QString>

namespace tabrix::gui {

inline QString q(const std::string& text) { return QString::fromStdString(text); }
inline std::string s(const QString& text) { return text.toStdString(); }

}  // namespace tabrix::gui
