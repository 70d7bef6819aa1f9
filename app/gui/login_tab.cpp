/*
 * Draws a clickable tab that shows its state by font, text colour and underline colour; it emits
 * clicked on a left press and leaves it to the receiver to call set_active.
 */
#include "app/gui/login_tab.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/gui/styles.h"

namespace tabrix::gui {

LoginTab::LoginTab(const QString& text, QWidget* parent)
    : QWidget(parent), text_(new QLabel(text, this)), underline_(new QFrame(this)) {
  setFixedSize(80, 26);
  setCursor(Qt::PointingHandCursor);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  text_->setAlignment(Qt::AlignCenter);
  layout->addWidget(text_, 1);
  underline_->setFixedHeight(2);
  layout->addWidget(underline_);
  // Applies the inactive font and colours, which the constructor has not set itself.
  set_active(false);
}

void LoginTab::set_active(bool active) {
  active_ = active;
  text_->setFont(ui_font(11, active));
  text_->setStyleSheet(active ? QStringLiteral("color: #155bd4; background: white;")
                              : QStringLiteral("color: #64748b; background: white;"));
  // An inactive underline turns white instead of being hidden, so the text does not shift by 2
  // pixels.
  underline_->setStyleSheet(active ? QStringLiteral("background: #155bd4; border: none;")
                                   : QStringLiteral("background: white; border: none;"));
}

void LoginTab::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit clicked();
  QWidget::mousePressEvent(event);
}

}  // namespace tabrix::gui

#include "moc_login_tab.cpp"  // meta-object code built here, not in a unit that parses Qt again
