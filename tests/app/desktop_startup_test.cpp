// Start-up: the data folder, its failures, and the window icon.
#include <gtest/gtest.h>

#include <fstream>

#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include "app/gui/desktop_startup.h"
#include "app/gui/window_icon.h"
#include "qt_test_app.h"

namespace tabrix::gui {
namespace {

using testing::qt_app;

// Checks that start-up builds the data folder and report database beside a given executable
// folder, and that it throws when either cannot be had. Each test works in temporary folders that
// are deleted at the end of the test; path_of turns their Qt paths into standard ones. The last
// test covers the window icon.
std::filesystem::path path_of(const QTemporaryDir& dir) { return dir.path().toStdString(); }

TEST(DesktopStartup, CreatesTheDataFolderBesideTheExecutable) {
  QTemporaryDir exe_dir;
  auto parts = prepare_desktop(path_of(exe_dir));
  EXPECT_EQ(parts->data_dir, path_of(exe_dir) / "Tabrix");
  EXPECT_TRUE(std::filesystem::is_directory(parts->data_dir));
  EXPECT_NE(parts->api_client, nullptr);
  EXPECT_NE(parts->config_manager, nullptr);
  // Releases the first run's parts, the open database among them, before the same folder is
  // prepared again.
  parts.reset();
  EXPECT_NO_THROW(prepare_desktop(path_of(exe_dir)));  // an existing folder is fine
}

TEST(DesktopStartup, FolderThatCannotBeMadeEndsStartUp) {
  QTemporaryDir exe_dir;
  // A plain file already holds the folder's name, so the folder cannot be created.
  std::ofstream(path_of(exe_dir) / "Tabrix") << "a file where the folder belongs";
  EXPECT_THROW(prepare_desktop(path_of(exe_dir)), std::exception);
  EXPECT_THROW(prepare_desktop(path_of(exe_dir) / "missing" / "deeper"), std::exception);  // one level only
}

TEST(DesktopStartup, OpensTheReportDatabaseOrEndsStartUp) {
  QTemporaryDir exe_dir;
  {
    auto parts = prepare_desktop(path_of(exe_dir));
    EXPECT_NE(parts->database, nullptr);
    EXPECT_NE(parts->report_services, nullptr);
  }
  EXPECT_TRUE(std::filesystem::exists(path_of(exe_dir) / "Tabrix" / "sales_data.sqlite"));

  QTemporaryDir broken;
  std::filesystem::create_directories(path_of(broken) / "Tabrix");
  // The folder itself is fine here, so the failure must come from the database. SQLite does not
  // read a file's header on opening, so start-up has to touch the content to notice.
  std::ofstream(path_of(broken) / "Tabrix" / "sales_data.sqlite") << std::string(4096, 'x');  // no database
  EXPECT_THROW(prepare_desktop(path_of(broken)), std::exception);
}

TEST(WindowIcon, MissingOrBrokenFilesKeepTheDefault) {
  // Qt needs its application object before the first widget is made.
  qt_app();
  QTemporaryDir data;
  QWidget window;
  set_window_icon(&window, path_of(data));
  const qint64 default_icon = window.windowIcon().cacheKey();

  std::ofstream(path_of(data) / "logo.png") << "not an image";
  set_window_icon(&window, path_of(data));
  // An equal cache key means the icon was left alone, not replaced by an empty one.
  EXPECT_EQ(window.windowIcon().cacheKey(), default_icon);

  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::blue);
  // Overwrites the broken logo.png, so the next call finds a real image under the same name.
  ASSERT_TRUE(image.save(QString::fromStdString((path_of(data) / "logo.png").string()), "PNG"));
  set_window_icon(&window, path_of(data));
  EXPECT_NE(window.windowIcon().cacheKey(), default_icon);
  EXPECT_FALSE(window.windowIcon().isNull());
}

}  // namespace
}  // namespace tabrix::gui
