/*
 * Runs the desktop program from start to exit code: it prepares the services, builds the menu,
 * shows the login window and runs the event loop until that window is destroyed.
 */
#include "app/gui/desktop_app.h"

#include <exception>
#include <iostream>

#include <QApplication>
#include <QPointer>
#include <QThreadPool>

#include "api/api_client.h"
#include "app/credentials/config_manager.h"
#include "app/gui/background_job.h"
#include "app/gui/desktop_startup.h"
#include "app/gui/dialogs.h"
#include "app/gui/login_window.h"
#include "app/gui/styles.h"
#include "app/gui/translations.h"
#include "common/log.h"

namespace tabrix::gui {

int run_desktop(int argc, char** argv, const ScreenSetup& add_report_screens) {
  QApplication app(argc, argv);
  apply_application_styles(app);
  install_chinese_translations(app, QCoreApplication::applicationDirPath());

  // Declared outside the try block because the services below refer into it; it is released only
  // on return, after the pool has been waited for.
  std::unique_ptr<DesktopParts> parts;
  try {
    parts = prepare_desktop(QCoreApplication::applicationDirPath().toStdString());
  } catch (const std::exception& error) {
    log_line(std::string("[启动失败] ") + error.what());
    std::cerr << error.what() << '\n';
    return 1;
  }

  QtDialogs dialogs;
  AppServices services{*parts->api_client, dialogs, parts->data_dir, parts->database.get(),
                       parts->report_services.get()};
  std::vector<MenuEntry> menu = standard_menu();
  // Extra screens must be added before the menu is moved into the login window.
  if (add_report_screens) add_report_screens(menu, *parts);

  int exit_code = 0;
  {
    // The QPointer turns null if the window is destroyed during the loop, which makes the delete
    // below harmless then.
    QPointer<LoginWindow> login_window = new LoginWindow(services, *parts->config_manager, std::move(menu));
    QObject::connect(login_window, &QObject::destroyed, &app, &QCoreApplication::quit);
    login_window->show();
    exit_code = app.exec();
    delete login_window.data();
  }
  // Workers still running use the client and the database: let them finish first.
  background_pool().waitForDone();
  return exit_code;
}

}  // namespace tabrix::gui
