#pragma once
// One login tab ("商家登录" / "员工登录"): a text over a 2-pixel underline,
// 80 x 26, clickable on either part.
#include <QWidget>

class QLabel;
class QFrame;

namespace tabrix::gui {

class LoginTab : public QWidget {
  Q_OBJECT
 public:
  LoginTab(const QString& text, QWidget* parent);
  void set_active(bool active);
  bool is_active() const { return active_; }
  QLabel* text_label() const { return text_; }

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QLabel* text_;
  QFrame* underline_;
  bool active_ = false;
};

}  // namespace tabrix::gui
