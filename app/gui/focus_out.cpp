/*
 * Runs an action on focus loss through an event filter. The filter is a child of the watched
 * object, so Qt deletes both together, and it acts before the object itself handles the event.
 */
#include "app/gui/focus_out.h"

#include <QEvent>
#include <QObject>

namespace tabrix::gui {

namespace {

class FocusOutWatcher : public QObject {
 public:
  FocusOutWatcher(QObject* parent, std::function<void()> action) : QObject(parent), action_(std::move(action)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusOut) action_();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> action_;
};

}  // namespace

void call_on_focus_out(QObject* watched, std::function<void()> action) {
  watched->installEventFilter(new FocusOutWatcher(watched, std::move(action)));
}

}  // namespace tabrix::gui
