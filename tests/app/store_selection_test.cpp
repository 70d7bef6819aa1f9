// Store choice on a head-store account with twelve stores, and on a branch account.
#include <gtest/gtest.h>

#include <tuple>

#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include "api/api_client.h"
#include "app/gui/background_job.h"
#include "app/gui/main_window.h"
#include "app/gui/scripted_dialogs.h"
#include "app/gui/store_selection_dialog.h"
#include "qt_test_app.h"
#include "store_test_screen.h"

namespace tabrix::gui {
namespace {

using testing::qt_app;
using testing::StoreTestScreen;

// The name and system code together give the text "总店 (HQ)" that the tests expect while the
// account's own store is current.
api::AuthContext account(const std::string& store_type) {
  api::AuthContext context;
  context.access_token = "token";
  context.api_domain = "http://127.0.0.1:9";  // never reached: the list is handed over directly
  context.store_id = "hq";
  context.store_sys_code = "HQ";
  context.store_name = "总店";
  context.username = "boss";
  context.store_type = store_type;
  return context;
}

// One number ties id, name and code together: store 5 is "s5", "店5" and "S5", so an expected text
// can be read off the chosen id.
std::vector<StoreOption> twelve_stores() {
  std::vector<StoreOption> options;
  for (int i = 1; i <= 12; ++i) {
    Json store{{"id", "s" + std::to_string(i)},
               {"storeName", "店" + std::to_string(i)},
               {"storeSysCode", "S" + std::to_string(i)}};
    options.emplace_back(QString(), store);
  }
  return options;
}

// Runs the real main window with a small report screen in place of the sales one and scripted
// answers in place of dialogs. A test calls open() first, then choose(), and reads the outcome
// from the screen, the sidebar and the client's context.
class StoreSelectionTest : public ::testing::Test {
 protected:
  // The order matters: the account is installed before the window reads it, and the factory is set
  // before the menu is handed over. With load_list false the screen opens without any store list.
  void open(const std::string& store_type, bool load_list = true) {
    qt_app();
    client.install_context(account(store_type));
    std::vector<MenuEntry> menu = standard_menu();
    set_screen_factory(menu, QStringLiteral("销售分类统计"), [](QWidget* host, MainApplication& app) {
      return new StoreTestScreen(host, app.api_client(), &app);
    });
    main = std::make_unique<MainApplication>(nullptr, AppServices{client, dialogs, dir.path().toStdString()}, menu);
    wait_for_background_jobs();  // the window's own list load (unreachable here) ends first
    // Whatever the failed load reported is dropped, so dialogs.last() speaks only of what the test
    // does afterwards.
    dialogs.shown.clear();
    if (load_list) main->_update_store_combo(twelve_stores());
    main->_show_sales_frame();
    // The window keeps the view; this pointer is good only while that screen stays open.
    screen = dynamic_cast<StoreTestScreen*>(main->current_view());
    ASSERT_NE(screen, nullptr);
  }

  // The answer is queued before the click because the picker is scripted and takes its choice
  // during the click.
  void choose(bool select_all, std::vector<std::string> ids) {
    dialogs.store_choices.push_back(StoreChoice{select_all, std::move(ids)});
    screen->store_picker_button()->click();
  }

  QString field() const { return screen->store_display_field()->text(); }
  QString sidebar() const { return main->store_info_label()->text(); }

  QTemporaryDir dir;
  api::ApiClient client;
  ScriptedDialogs dialogs;
  // Declared after the client, the dialogs and the folder, so the window that uses them is
  // destroyed first.
  std::unique_ptr<MainApplication> main;
  StoreTestScreen* screen = nullptr;
};

TEST_F(StoreSelectionTest, HeadStorePlacesStoreFieldPickerAndDecimals) {
  open("2");
  // Building starts at column 0, so 5 means columns 0 to 4 are taken. A branch account ends at 2,
  // which leaves three columns for the store part.
  EXPECT_EQ(screen->next_free_column, 5);
  EXPECT_TRUE(screen->store_display_field()->isReadOnly());
  EXPECT_EQ(screen->store_picker_button()->text(), QStringLiteral("选择…"));
  EXPECT_EQ(field(), QStringLiteral("总店 (HQ)"));
  EXPECT_EQ(screen->get_decimal_places(), 3);
}

TEST_F(StoreSelectionTest, AllStores) {
  open("2");
  choose(true, {});
  EXPECT_EQ(field(), QStringLiteral("全部店铺（12家）"));
  EXPECT_EQ(sidebar(), QStringLiteral("门店名称：全部店铺（12家）"));
  EXPECT_EQ(screen->_get_store_export_name(), QStringLiteral("全部店铺_12家"));
  // The choice carried no ids, yet the screen hands out the full list: "all" is expanded from the
  // loaded stores, in list order.
  const SelectedStores selected = screen->_get_selected_store_list();
  ASSERT_TRUE(selected.stores && selected.ids);
  EXPECT_EQ(selected.stores->size(), 12u);
  EXPECT_EQ(selected.ids->front(), "s1");
  EXPECT_EQ(selected.ids->back(), "s12");
  EXPECT_EQ(client.auth().store_id, "hq");  // all stores never switch the context

  // Re-opening the picker hands it the current choice.
  dialogs.store_choices.push_back(std::nullopt);  // cancelled: nothing changes
  screen->store_picker_button()->click();
  // The scripted dialogs remember what the picker was opened with, which shows that the screen
  // passes on its state and not a blank one.
  EXPECT_TRUE(dialogs.last_picker_select_all);
  EXPECT_EQ(dialogs.last_picker_stores.size(), 12u);
  EXPECT_EQ(field(), QStringLiteral("全部店铺（12家）"));
}

TEST_F(StoreSelectionTest, OneStoreSwitchesTheSharedContext) {
  open("2");
  choose(false, {"s5"});
  EXPECT_EQ(field(), QStringLiteral("店5 (S5)"));
  EXPECT_EQ(sidebar(), QStringLiteral("门店名称：店5"));
  EXPECT_EQ(screen->_get_store_export_name(), QStringLiteral("店5"));
  const api::AuthContext context = client.auth();
  // Id, code and name must change together; a mixed context would name one store and query
  // another.
  EXPECT_EQ(context.store_id, "s5");
  EXPECT_EQ(context.store_sys_code, "S5");
  EXPECT_EQ(context.store_name, "店5");

  // A screen opened afterwards without a choice reports on the switched store.
  main->_show_item_sales_frame();
  main->_show_sales_frame();
  // The earlier pointer belonged to a view that has since been replaced, so the screen is fetched
  // again before use.
  screen = dynamic_cast<StoreTestScreen*>(main->current_view());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(field(), QStringLiteral("店5 (S5)"));
  const SelectedStores selected = screen->_get_selected_store_list();
  // Without a choice of its own the screen returns no list at all, and the shared context decides
  // the store.
  EXPECT_FALSE(selected.stores.has_value());
  EXPECT_FALSE(selected.ids.has_value());
  EXPECT_EQ(screen->_get_store_export_name(), QStringLiteral("店5"));
}

TEST_F(StoreSelectionTest, ThreeStoresKeepTheirOrderAndTheContext) {
  open("2");
  choose(false, {"s9", "s2", "s4", "gone"});  // an id not in the list is dropped
  EXPECT_EQ(field(), QStringLiteral("已选3家店铺"));
  EXPECT_EQ(sidebar(), QStringLiteral("门店名称：已选3家店铺"));
  EXPECT_EQ(screen->_get_store_export_name(), QStringLiteral("多店铺3家"));
  // Only a choice of exactly one store moves the context; with several, the account stays on its
  // own store.
  EXPECT_EQ(client.auth().store_id, "hq");
  const SelectedStores selected = screen->_get_selected_store_list();
  ASSERT_TRUE(selected.ids.has_value());
  // The order is that of the choice: s9 comes first although the list holds s2 before it.
  EXPECT_EQ(*selected.ids, (std::vector<std::string>{"s9", "s2", "s4"}));
  EXPECT_EQ((*selected.stores)[0]["storeName"], "店9");

  // A reloaded list without one of them drops it at the next refresh.
  std::vector<StoreOption> reloaded = twelve_stores();
  reloaded.erase(reloaded.begin() + 1);  // s2
  main->_update_store_combo(reloaded);
  // The refresh filters the ids already chosen against the new list and keeps the order of the
  // rest, so the count falls from three to two.
  EXPECT_EQ(screen->selected_store_ids, (std::vector<std::string>{"s9", "s4"}));
  EXPECT_EQ(field(), QStringLiteral("已选2家店铺"));
}

TEST_F(StoreSelectionTest, NothingChosenMeansTheCurrentStore) {
  open("2");
  // An empty choice is a confirmed answer, unlike a cancelled picker: it sets the screen back to
  // the current store.
  choose(false, {});
  EXPECT_EQ(field(), QStringLiteral("总店 (HQ)"));
  EXPECT_EQ(sidebar(), QStringLiteral("门店名称：总店"));
  EXPECT_EQ(screen->_get_store_export_name(), QStringLiteral("总店"));
  const SelectedStores selected = screen->_get_selected_store_list();
  // The optionals are empty, not filled with empty lists, so a caller can tell "current store"
  // from a list of stores.
  EXPECT_FALSE(selected.stores.has_value());
  EXPECT_FALSE(selected.ids.has_value());
}

TEST_F(StoreSelectionTest, PickerBeforeTheListHasLoaded) {
  open("2", /*load_list=*/false);
  // No choice is queued here, because without a list the click ends in a message and the picker is
  // not asked.
  screen->store_picker_button()->click();
  ASSERT_NE(dialogs.last(), nullptr);
  EXPECT_EQ(dialogs.last()->kind, ScriptedDialogs::Kind::Information);
  EXPECT_EQ(dialogs.last()->title, QStringLiteral("提示"));
  EXPECT_EQ(dialogs.last()->text, QStringLiteral("店铺列表尚未加载，请稍后再试。"));
  EXPECT_EQ(dialogs.store_choices.size(), 0u);

  // The list arriving later reaches the open screen.
  main->_update_store_combo(twelve_stores());
  choose(true, {});
  EXPECT_EQ(field(), QStringLiteral("全部店铺（12家）"));
}

TEST_F(StoreSelectionTest, StoreWithoutSystemCodeIsNotSwitchedTo) {
  open("2");
  std::vector<StoreOption> stores = twelve_stores();
  stores.emplace_back(QString(), Json{{"id", "odd"}, {"storeName", "无编码店"}, {"storeSysCode", ""}});
  main->_update_store_combo(stores);
  // The choice itself stands and the field names the store, but the switch is refused because a
  // context needs a system code. The client therefore stays on "hq".
  choose(false, {"odd"});
  ASSERT_NE(dialogs.last(), nullptr);
  EXPECT_EQ(dialogs.last()->kind, ScriptedDialogs::Kind::Warning);
  EXPECT_EQ(dialogs.last()->text, QStringLiteral("店铺信息不完整，无法切换。"));
  EXPECT_EQ(client.auth().store_id, "hq");
  EXPECT_EQ(field(), QStringLiteral("无编码店"));
}

TEST_F(StoreSelectionTest, AStoreWithoutANameIsOfferedAndNamedByItsCode) {
  open("2");
  std::vector<StoreOption> stores = twelve_stores();
  // Only the name is empty. The code stands in for it, and since id and code are present the
  // switch works, unlike for a store without a code.
  stores.emplace_back(QString(), Json{{"id", "s13"}, {"storeName", ""}, {"storeSysCode", "60111"}});
  main->_update_store_combo(stores);
  choose(true, {});
  EXPECT_EQ(field(), QStringLiteral("全部店铺（13家）"));
  EXPECT_EQ(sidebar(), QStringLiteral("门店名称：全部店铺（13家）"));
  EXPECT_EQ(screen->_get_selected_store_list().ids->back(), "s13");

  choose(false, {"s13"});
  // The code is shown once, not repeated in brackets as it is after a real name.
  EXPECT_EQ(field(), QStringLiteral("60111"));
  EXPECT_EQ(sidebar(), QStringLiteral("门店名称：60111"));
  EXPECT_EQ(screen->_get_store_export_name(), QStringLiteral("60111"));
  EXPECT_EQ(client.auth().store_id, "s13");
}

TEST(StoreSelectionDialog, CheckBoxesSearchTickShownAndClear) {
  qt_app();
  std::vector<Json> stores;
  for (const auto& [id, name, code] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"a", "西湖店", "60101"}, {"b", "滨江店", "60102"}, {"c", "西溪店", "60103"}, {"d", "", "60111"}}) {
    stores.push_back(Json{{"id", id}, {"storeName", name}, {"storeSysCode", code}});
  }
  // Store "b" is handed in as already chosen and the all-stores flag is off, so row 1 opens
  // ticked.
  StoreSelectionDialog dialog(nullptr, stores, {"b"}, false);
  QListWidget* list = dialog.store_list();
  EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);  // the check boxes show the choice
  EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(dialog.count_label()->text(), QStringLiteral("已勾选 1 家店铺"));

  // A plain click ticks a line (no Ctrl needed) and its box follows.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(3)).center());
  EXPECT_EQ(list->item(3)->checkState(), Qt::Checked);
  EXPECT_EQ(dialog.current_choice(), (StoreChoice{false, {"b", "d"}}));

  // The search narrows the lines; "全选" ticks the shown ones, the hidden keep their state.
  dialog.search_field()->setText(QStringLiteral("西"));
  // "西" occurs in the names of rows 0 and 2 only; rows 1 and 3 are hidden but stay in the list.
  EXPECT_FALSE(list->isRowHidden(0));
  EXPECT_TRUE(list->isRowHidden(1));
  EXPECT_FALSE(list->isRowHidden(2));
  EXPECT_TRUE(list->isRowHidden(3));
  dialog.check_shown_button()->click();
  // Rows 1 and 3 were ticked before the search and rows 0 and 2 are added now, so all four come
  // back in list order.
  EXPECT_EQ(dialog.current_choice(), (StoreChoice{false, {"a", "b", "c", "d"}}));
  dialog.search_field()->setText(QStringLiteral("60111"));  // codes are searched too
  EXPECT_FALSE(list->isRowHidden(3));
  EXPECT_TRUE(list->isRowHidden(0));

  // The search for "60111" still hides rows 0 to 2, yet their ticks go too: clearing covers the
  // whole list, while ticking covers only the lines shown.
  dialog.clear_button()->click();
  EXPECT_EQ(dialog.current_choice(), (StoreChoice{false, {}}));
  EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(dialog.count_label()->text(), QStringLiteral("未勾选店铺时统计当前店铺"));
  // With all stores chosen the label gives the size of the list, 4, and single ticks no longer
  // count, so the button for them is disabled.
  dialog.select_all_box()->setChecked(true);
  EXPECT_EQ(dialog.count_label()->text(), QStringLiteral("将统计全部 4 家店铺"));
  EXPECT_FALSE(dialog.check_shown_button()->isEnabled());
}

TEST_F(StoreSelectionTest, SeveralStoresAreNamedInTheSidebarAndOnTheField) {
  open("2");
  choose(false, {"s9", "s2", "s4"});
  EXPECT_EQ(field(), QStringLiteral("已选3家店铺"));
  // Both places follow the order of the choice; the tooltip puts one name on a line, the sidebar
  // joins them with "、".
  EXPECT_EQ(screen->store_display_field()->toolTip(), QStringLiteral("店9\n店2\n店4"));
  EXPECT_EQ(main->store_names_label()->text(), QStringLiteral("店9、店2、店4"));
  // isHidden asks for the label's own state, whether or not the window is on the screen.
  EXPECT_FALSE(main->store_names_label()->isHidden());

  choose(true, {});  // a choice that names itself hides the names
  EXPECT_TRUE(main->store_names_label()->isHidden());
  choose(false, {"s5"});
  // For one store the sidebar already shows the name, so the extra line appears only for a choice
  // summed up as a count.
  EXPECT_TRUE(main->store_names_label()->isHidden());
  EXPECT_EQ(screen->store_display_field()->toolTip(), QStringLiteral("店5 (S5)"));
}

TEST_F(StoreSelectionTest, DecimalPlacesStayWithinZeroToSix) {
  open("2");
  QSpinBox* spin = screen->decimal_places_spinbox();
  EXPECT_EQ(spin->value(), 3);
  // The spin box clamps to its range: 9 becomes 6, and a step up from there changes nothing. The
  // same holds at 0 for a step down.
  spin->setValue(9);
  EXPECT_EQ(screen->get_decimal_places(), 6);
  spin->stepUp();
  EXPECT_EQ(screen->get_decimal_places(), 6);
  spin->setValue(0);
  spin->stepDown();
  EXPECT_EQ(screen->get_decimal_places(), 0);
  EXPECT_EQ(spin->value(), 0);

  // Earlier value changes may have called the hook already, so the test compares with the count
  // just before the event.
  const int calls = screen->hook_calls;
  QFocusEvent leave(QEvent::FocusOut);
  // The event is sent straight to the spin box, which works without real keyboard focus and is
  // handled before the call returns.
  QCoreApplication::sendEvent(spin, &leave);  // leaving without a change still calls the hook
  EXPECT_EQ(screen->hook_calls, calls + 1);
  EXPECT_EQ(screen->get_decimal_places(), 0);
}

TEST_F(StoreSelectionTest, BranchAccountGetsDecimalsOnly) {
  open("1", /*load_list=*/false);
  EXPECT_EQ(screen->next_free_column, 2);
  // There is no store field on a branch account, so field() must not be used here: it reads
  // through this pointer. The display text is asked from the screen itself.
  EXPECT_EQ(screen->store_display_field(), nullptr);
  EXPECT_NE(screen->decimal_places_spinbox(), nullptr);
  EXPECT_EQ(screen->_build_store_display_text(), QStringLiteral("总店 (HQ)"));
  EXPECT_EQ(screen->_get_store_export_name(), QStringLiteral("总店"));
  EXPECT_FALSE(screen->_get_selected_store_list().ids.has_value());

  // Switching is refused by the client for a branch account.
  screen->_switch_to_store(Json{{"id", "s1"}, {"storeName", "店1"}, {"storeSysCode", "S1"}});
  ASSERT_NE(dialogs.last(), nullptr);
  EXPECT_EQ(dialogs.last()->kind, ScriptedDialogs::Kind::Error);
  EXPECT_EQ(dialogs.last()->title, QStringLiteral("错误"));
  // Only the fixed start of the message is compared; the reason after it is left open.
  EXPECT_TRUE(dialogs.last()->text.startsWith(QStringLiteral("切换店铺失败：")));
  EXPECT_EQ(client.auth().store_id, "hq");
}

TEST_F(StoreSelectionTest, UnnamedCurrentStoreFallsBack) {
  // open() is not used because it installs an account with a name; here the name must be gone
  // before the window is built.
  qt_app();
  api::AuthContext context = account("1");
  context.store_name.clear();
  client.install_context(context);
  main = std::make_unique<MainApplication>(nullptr, AppServices{client, dialogs, dir.path().toStdString()});
  StoreTestScreen branch(nullptr, client, main.get());
  // The screen is made outside the window's menu, so the test builds it itself. It is declared
  // after the window is created and goes away before it.
  branch.build();
  // The two fallbacks differ: the export name has nothing to show but "未知店铺", while the display
  // text still carries the code.
  EXPECT_EQ(branch._get_store_export_name(), QStringLiteral("未知店铺"));
  EXPECT_EQ(branch._build_store_display_text(), QStringLiteral("当前店铺 (HQ)"));
}

TEST(StoreSelectionDialog, ListsChoosableStoresAndReturnsTheChoice) {
  qt_app();
  const std::vector<Json> stores = {
      Json{{"id", "a"}, {"storeName", "甲店"}, {"storeSysCode", "A"}},
      Json{{"id", ""}, {"storeName", "无编号"}},  // no id: cannot be picked
      Json{{"id", "b"}, {"storeName", ""}, {"storeSysCode", ""}},
      Json{{"id", "c"}, {"storeName", "丙店"}},
  };
  StoreSelectionDialog dialog(nullptr, stores, {"c"}, false);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("选择店铺"));
  // Four stores go in and three lines come out. The one without an id is skipped, so row 1 is "b"
  // and row 2 is "c".
  ASSERT_EQ(dialog.store_list()->count(), 3);
  EXPECT_EQ(dialog.store_list()->item(0)->text(), QStringLiteral("甲店 (A)"));
  EXPECT_EQ(dialog.store_list()->item(1)->text(), QStringLiteral("b"));  // no name, no code: its id
  EXPECT_EQ(dialog.store_list()->item(2)->text(), QStringLiteral("丙店"));
  EXPECT_TRUE(dialog.store_list()->item(2)->isSelected());
  EXPECT_TRUE(dialog.store_list()->isEnabled());

  // This adds "a" to the selection beside the preselected "c"; it does not replace it.
  dialog.store_list()->item(0)->setSelected(true);
  dialog.select_all_box()->setChecked(true);
  EXPECT_FALSE(dialog.store_list()->isEnabled());
  EXPECT_TRUE(dialog.store_list()->item(0)->isSelected());  // frozen, still visible
  // With all stores chosen the ids stay empty even though two lines are still selected; the flag
  // alone carries the meaning.
  EXPECT_EQ(dialog.current_choice(), (StoreChoice{true, {}}));
  // Taking the tick away brings the frozen selection back into force, which the result below
  // relies on.
  dialog.select_all_box()->setChecked(false);

  dialog.ok_button()->click();
  ASSERT_TRUE(dialog.result_choice().has_value());
  // "c" was selected before "a", yet the result follows the lines of the list, not the order of
  // selecting.
  EXPECT_EQ(*dialog.result_choice(), (StoreChoice{false, {"a", "c"}}));  // list order

  StoreSelectionDialog cancelled(nullptr, stores, {}, true);
  EXPECT_FALSE(cancelled.search_field()->isEnabled());
  EXPECT_FALSE(cancelled.store_list()->isEnabled());  // applied on opening too
  cancelled.cancel_button()->click();
  // No value means cancelled, which a caller must keep apart from a choice with no stores in it.
  EXPECT_FALSE(cancelled.result_choice().has_value());
}

}  // namespace
}  // namespace tabrix::gui
