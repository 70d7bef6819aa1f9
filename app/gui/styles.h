#pragma once
// The named looks shared by every window of the run, in one style sheet.
//
// A widget takes a named look through the dynamic property "tabrixStyle":
//   set_style_class(button, style::PrimaryAction);
// Frames and labels of a query bar or paging bar get their look from the
// enclosing frame's class (see the selectors in styles.cpp), so screens only
// tag the frame, the action buttons and the sidebar pieces.
#include <QFont>
#include <QString>

class QApplication;
class QWidget;

namespace tabrix::gui {

namespace style {
inline constexpr const char* Content = "Content";
inline constexpr const char* Sidebar = "Sidebar";
inline constexpr const char* MenuButton = "MenuButton";
inline constexpr const char* MenuButtonSelected = "MenuButtonSelected";
inline constexpr const char* Search = "Search";
inline constexpr const char* Pagination = "Pagination";
inline constexpr const char* PrimaryAction = "PrimaryAction";
inline constexpr const char* SecondaryAction = "SecondaryAction";
inline constexpr const char* ReportTable = "ReportTable";
}  // namespace style

inline constexpr const char* kStyleProperty = "tabrixStyle";
inline constexpr const char* kUiFontFamily = "Microsoft YaHei";

// "Microsoft YaHei" never exists on Linux: map it to the CJK fonts we install.
void install_font_substitutions();

// The application-wide style sheet with every named look.
QString application_style_sheet();

// Font substitution + style sheet + default font; call once after QApplication exists.
void apply_application_styles(QApplication& app);

// Tags a widget with a named look and re-polishes it so a change shows at once.
void set_style_class(QWidget* widget, const char* style_name);
QString style_class(const QWidget* widget);

// "Microsoft YaHei" at the given point size.
QFont ui_font(int point_size, bool bold = false);

}  // namespace tabrix::gui
