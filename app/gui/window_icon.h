#pragma once
#include <filesystem>

class QWidget;

namespace tabrix::gui {

// Sets the window icon from logo.ico (else logo.png) in the data folder.
// A missing file keeps the default icon; an unreadable one is logged
// "[图标设置失败] ..." and also keeps it. Never throws.
void set_window_icon(QWidget* window, const std::filesystem::path& data_dir);

}  // namespace tabrix::gui
