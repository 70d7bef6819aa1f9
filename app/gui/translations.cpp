/*
 * Tries one folder after another for Qt's own Chinese catalogue and stops at the first that both
 * loads and installs.
 */
#include "app/gui/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

#include "common/log.h"

namespace tabrix::gui {

bool install_chinese_translations(QCoreApplication& app, const QString& executable_dir) {
  const QStringList folders = {QDir(executable_dir).filePath(QStringLiteral("translations")),
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
  for (const QString& folder : folders) {
    // Parented to the application, so an installed translator lives as long as the app does; one
    // that fails is deleted before the next folder is tried.
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_zh_CN"), folder) && QCoreApplication::installTranslator(translator)) {
      return true;
    }
    delete translator;
  }
  log_line("[界面翻译] 未找到 Qt 中文翻译 qtbase_zh_CN.qm（" + folders.join(QStringLiteral("；")).toStdString() +
           "），标准按钮和文件对话框将显示英文");
  return false;
}

}  // namespace tabrix::gui
