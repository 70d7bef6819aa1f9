/*
 * Gives report screens their styled frame and layout, a one-time widget build, and the lookup of
 * the dialogs they use.
 */
#include "app/gui/base_menu_frame.h"

#include <QVBoxLayout>

#include "app/gui/dialogs.h"
#include "app/gui/main_window.h"
#include "app/gui/styles.h"

namespace tabrix::gui {

BaseMenuFrame::BaseMenuFrame(QWidget* parent, api::ApiClient& api_client, MainApplication* main_app)
    : QFrame(parent), api_client_(api_client), main_app_(main_app), body_(new QVBoxLayout(this)) {
  set_style_class(this, style::Content);
  body_->setContentsMargins(10, 10, 10, 10);
  body_->setSpacing(10);
}

void BaseMenuFrame::build() {
  if (built_) return;
  // Set before the virtual call, so a build() reached from inside _build_widgets() returns at
  // once.
  built_ = true;
  _build_widgets();
}

// An explicitly set object wins, then the main window's; the shared static one is the last resort.
Dialogs& BaseMenuFrame::dialogs() const {
  if (dialogs_ != nullptr) return *dialogs_;
  if (main_app_ != nullptr) return main_app_->dialogs();
  static QtDialogs real_dialogs;
  return real_dialogs;
}

}  // namespace tabrix::gui

#include "moc_base_menu_frame.cpp"  // meta-object code built here, not in a unit that parses Qt again
