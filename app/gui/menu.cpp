/*
 * Builds the default sidebar menu, in which each entry opens an empty screen, and lets a caller
 * put a real screen behind an entry, found by its button text. The order in standard_menu()
 * matters: MainApplication's show operations pass fixed positions from 0 to 11.
 */
#include "app/gui/menu.h"

#include "app/gui/base_menu_frame.h"
#include "app/gui/main_window.h"

namespace tabrix::gui {

namespace {
// Stands in for a report screen that is not part of this build.
class PlaceholderFrame : public BaseMenuFrame {
 public:
  PlaceholderFrame(QWidget* host, MainApplication& main_app, QString name)
      : BaseMenuFrame(host, main_app.api_client(), &main_app), name_(std::move(name)) {}
  QString menu_name() const override { return name_; }

 protected:
  void _build_widgets() override {}

 private:
  QString name_;
};

MenuEntry entry(const char* button_text, const char* page_title) {
  const QString name = QString::fromUtf8(button_text);
  // The factory runs long after entry() has returned, so the lambda holds its own copy of name.
  return {name, QString::fromUtf8(page_title), [name](QWidget* host, MainApplication& main_app) -> BaseMenuFrame* {
            return new PlaceholderFrame(host, main_app, name);
          }};
}
}  // namespace

std::vector<MenuEntry> standard_menu() {
  return {
      entry("销售分类统计", "销售分类统计"),   entry("商品销售统计", "商品销售统计"),
      entry("商品毛利统计", "商品毛利统计"),   entry("销售单明细", "销售单明细"),
      entry("销售单列表", "销售单列表"),       entry("收银流水", "收银流水"),
      entry("收银统计", "收银统计"),           entry("店铺毛利统计", "店铺毛利统计"),
      entry("供应商进货汇总", "供应商进货汇总"), entry("商品货流统计", "商品货流统计"),
      entry("下载报表", "下载报表"),           entry("AI数据分析", "AI 分析"),
  };
}

// Compares button texts exactly, not page titles: "AI数据分析" finds the last entry, "AI 分析" finds
// none and leaves the menu unchanged.
bool set_screen_factory(std::vector<MenuEntry>& menu, const QString& button_text, ScreenFactory factory) {
  for (MenuEntry& item : menu) {
    if (item.button_text == button_text) {
      item.factory = std::move(factory);
      return true;
    }
  }
  return false;
}

}  // namespace tabrix::gui
