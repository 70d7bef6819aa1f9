#pragma once
// Qt's own Chinese texts: message box buttons (是 / 否 / 取消 / 确定), file and folder dialogs.
#include <QString>

class QCoreApplication;

namespace tabrix::gui {

// Loads Qt's Simplified Chinese translations, from a "translations" folder beside the executable
// (a packaged build) or else from Qt's own translations folder (Debian: qt6-translations-l10n),
// and installs them on the application. False, logged, when none were found: Qt then speaks English.
bool install_chinese_translations(QCoreApplication& app, const QString& executable_dir);

}  // namespace tabrix::gui
