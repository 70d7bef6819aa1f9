/*
 * Defines the application's look in one style sheet and gives widgets their role in it. Selectors
 * match the tabrixStyle property of a widget, and set_style_class() writes the property named by
 * kStyleProperty, so the two names must agree. apply_application_styles() installs fonts and sheet
 * for the whole application; later role changes of a single widget go through set_style_class().
 */
#include "app/gui/styles.h"

#include <QApplication>
#include <QStyle>
#include <QWidget>

namespace tabrix::gui {

// Qt tries the substitutes in this order when the family is not installed. The style sheet writes
// its font family out literally, so it profits from them only while kUiFontFamily is that same
// name.
void install_font_substitutions() {
  QFont::insertSubstitutions(QString::fromLatin1(kUiFontFamily),
                             {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
}

// The order of the rules matters, since of two equally specific ones the later wins. The plain
// QPushButton:hover ties with QPushButton[tabrixStyle="MenuButton"] and stands after it, so
// without its own hover rule a menu button would turn light grey under the mouse. For the same
// reason :pressed stands after :hover, as a pressed button is usually hovered too.
QString application_style_sheet() {
  // Sizes are points, as the looks are given; padding is "vertical horizontal".
  return QStringLiteral(R"QSS(
* { font-family: "Microsoft YaHei"; }

QFrame[tabrixStyle="Content"], QWidget[tabrixStyle="Content"] { background: #f4f5f7; }

QFrame[tabrixStyle="Sidebar"] { background: #0f1d40; }
QFrame[tabrixStyle="Sidebar"] QLabel {
  background: #0f1d40; color: white; font-size: 12pt; font-weight: bold;
}

QPushButton[tabrixStyle="MenuButton"] {
  background: #1c2a4f; color: #ecf0f6; padding: 10px; text-align: left; border: none;
  font-size: 9pt;
}
QPushButton[tabrixStyle="MenuButton"]:hover, QPushButton[tabrixStyle="MenuButton"]:pressed {
  background: #243867;
}
QPushButton[tabrixStyle="MenuButtonSelected"] {
  background: #155bd4; color: white; padding: 10px; text-align: left; border: none;
  font-size: 9pt;
}
QPushButton[tabrixStyle="MenuButtonSelected"]:hover, QPushButton[tabrixStyle="MenuButtonSelected"]:pressed {
  background: #0f47a1;
}

QTableView {
  background: white; color: #2c3e50; font-size: 9pt; border: 1px solid #dee2e6;
  selection-background-color: #e3f2fd; selection-color: #1976d2; gridline-color: #e9ecef;
}
QHeaderView::section {
  background: #f8f9fa; color: #2c3e50; font-size: 9pt; font-weight: bold;
  padding: 10px 8px; border: 1px solid #dee2e6;
}
QHeaderView::section:hover { background: #e9ecef; }

QTabBar::tab { background: #eef2f7; color: #2c3e50; font-size: 9pt; padding: 6px 18px; border: 1px solid #dee2e6; }
QTabBar::tab:selected { background: white; color: #155bd4; font-weight: bold; border-bottom-color: white; }

QPushButton { padding: 6px 10px; font-size: 9pt; }
QPushButton:hover { background: #e9ecef; }
QComboBox { padding: 4px 5px; font-size: 9pt; }

QFrame[tabrixStyle="Search"] { background: white; border: 1px solid #dee2e6; }
QFrame[tabrixStyle="Search"] QLabel { background: white; color: #495057; font-size: 9pt; border: none; }

QFrame[tabrixStyle="Pagination"] { background: #e9ecef; border: none; }
QFrame[tabrixStyle="Pagination"] QLabel { background: #e9ecef; color: #495057; font-size: 9pt; }
QFrame[tabrixStyle="Pagination"] QPushButton { padding: 6px 8px; font-size: 9pt; }
QFrame[tabrixStyle="Pagination"] QPushButton:hover { background: #e9ecef; }

QPushButton[tabrixStyle="PrimaryAction"] {
  background: #155bd4; color: white; padding: 8px 12px; font-size: 9pt; border: none;
}
QPushButton[tabrixStyle="PrimaryAction"]:hover { background: #0f47a1; }
QPushButton[tabrixStyle="PrimaryAction"]:pressed { background: #0d3d8f; }
QPushButton[tabrixStyle="PrimaryAction"]:disabled { background: #8fb0ea; }
QPushButton[tabrixStyle="SecondaryAction"] {
  background: #6c757d; color: white; padding: 8px 12px; font-size: 9pt; border: none;
}
QPushButton[tabrixStyle="SecondaryAction"]:hover { background: #5a6268; }
QPushButton[tabrixStyle="SecondaryAction"]:pressed { background: #545b62; }
QPushButton[tabrixStyle="SecondaryAction"]:disabled { background: #b5babe; }
)QSS");
}

void apply_application_styles(QApplication& app) {
  install_font_substitutions();
  app.setFont(ui_font(9));
  app.setStyleSheet(application_style_sheet());
}

// Qt does not match property selectors again when a dynamic property changes, so the widget is
// unpolished and polished to pick up its new rules. A style name that the sheet does not contain
// raises no error; the widget just gets the general rules.
void set_style_class(QWidget* widget, const char* style_name) {
  widget->setProperty(kStyleProperty, QString::fromLatin1(style_name));
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
  widget->update();
}

// Gives an empty string for a widget whose style was never set.
QString style_class(const QWidget* widget) { return widget->property(kStyleProperty).toString(); }

QFont ui_font(int point_size, bool bold) {
  QFont font(QString::fromLatin1(kUiFontFamily), point_size);
  font.setBold(bold);
  return font;
}

}  // namespace tabrix::gui
