/*
 * Gives tests a report screen that holds only the store and decimal controls, and records the next
 * free grid column and the hook calls for them to read.
 */
#pragma once
// A minimal report screen with the store selection, as real screens build it.
#include <QGridLayout>
#include <QVBoxLayout>

#include "app/gui/base_menu_frame.h"
#include "app/gui/main_window.h"
#include "app/gui/query_bar.h"
#include "app/gui/store_selection_mixin.h"

namespace tabrix::gui::testing {

class StoreTestScreen : public BaseMenuFrame, public StoreSelectionMixin {
 public:
  StoreTestScreen(QWidget* host, api::ApiClient& client, MainApplication* app)
      : BaseMenuFrame(host, client, app), StoreSelectionMixin(static_cast<BaseMenuFrame&>(*this)) {}
  QString menu_name() const override { return QStringLiteral("销售分类统计"); }
  void _on_decimal_places_updated() override { ++hook_calls; }

  int hook_calls = 0;
  // Stays -1 until _build_widgets has run.
  int next_free_column = -1;

 protected:
  void _build_widgets() override {
    auto* bar = new QueryBar(this);
    next_free_column = create_store_controls(bar->grid(), 0, 0);
    body()->addWidget(bar);
  }
};

}  // namespace tabrix::gui::testing
