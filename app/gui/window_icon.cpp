/*
 * Looks for an icon file in a data folder, decodes it and puts it on a window, leaving the window
 * untouched when either step fails.
 */
#include "app/gui/window_icon.h"

#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QWidget>

#include "common/log.h"

namespace tabrix::gui {

void set_window_icon(QWidget* window, const std::filesystem::path& data_dir) {
  std::filesystem::path icon_path = data_dir / "logo.ico";
  // With an error_code, exists() answers false on a filesystem error instead of throwing.
  std::error_code ignored;
  if (!std::filesystem::exists(icon_path, ignored)) icon_path = data_dir / "logo.png";
  if (!std::filesystem::exists(icon_path, ignored)) return;

  const QString path = QString::fromStdString(icon_path.string());
  // Decoding through a reader keeps errorString() for the log.
  QImageReader reader(path);
  const QImage image = reader.read();
  if (image.isNull()) {
    log_line("[图标设置失败] " + path.toStdString() + ": " + reader.errorString().toStdString());
    return;
  }
  window->setWindowIcon(QIcon(QPixmap::fromImage(image)));
}

}  // namespace tabrix::gui
