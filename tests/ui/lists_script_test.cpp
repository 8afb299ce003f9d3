// The grid, the recycling list and the scroller adapter as scripts use them,
// from the main chunk, a plain coroutine and a routine.

#include <gtest/gtest.h>

#include <string>

#include "app/resource_manager.h"
#include "app/template_components.h"
#include "list_fixture.h"
#include "runtime/assets/asset_bundle.h"
#include "runtime/core/game_object.h"
#include "runtime/toolkit/enhanced_scroller.h"
#include "support/bundle_maker.h"
#include "ui/grid_view.h"
#include "ui/recycling_list.h"
#include "ui/scroller_controller.h"
#include "ui_script_fixture.h"

namespace hestrel {
namespace {

// Gives each test a bundle named "prefab" that holds one Row of 300 by 100. The tests repeat their
// body for each caller, so a pass has to remove its scene objects and leave the shared records
// empty for the next.
class ListsScript : public test::UiScriptTest {
 protected:
  void SetUp() override {
    UiScriptTest::SetUp();
    RegisterTemplateComponents();
    ResourceManager::AddBundle(
        "prefab",
        AssetBundle::LoadFromMemory(test::MakeBundle(
            {{"Row.prefab", R"({"name":"Row","components":[{"type":"RectTransform","sizeDelta":[300,100]}]})"}})),
        false);
  }
  void TearDown() override {
    // The item map is static and outlives the scene, so entries left in it would be seen by the
    // next test.
    RecyclingList::rectDic().clear();
    ResourceManager::ResetForTest();
    UiScriptTest::TearDown();
  }
};

TEST_F(ListsScript, GridsAreFilledThroughTheScriptsHandler) {
  for (test::Caller caller : test::kCallers) {
    SCOPED_TRACE(test::Name(caller));
    ScrollRect* sr = test::MakeScrollView("Grid", {200, 300});
    auto* grid = sr->gameObject()->AddComponent<UIGridView>();
    grid->viewPort = {200, 300};
    grid->maxPerLine = 2;
    grid->item = test::MakeCellTemplate("Cell", {100, 100});
    // This frame runs before the script sets a handler, so the first layout adds nothing to the
    // notes.
    frames.Frame();
    ASSERT_EQ(RunAs(caller, R"lua(
      local g = find('Grid'):GetComponent('UIGridView')
      g:AddChangeItemListener(function(cell, i) note(cell.gameObject.name .. '@' .. i) end)
      g.ChildCount = 3
      check(3, g.childCount)
      check(2, g.MaxPerLine)
      check('Cell', g.item.name)
      g:RemoveChild(0)
      g:RemoveChild(-1)
      g.rowSpace = 5
      g:SetArrangement(Hestrel.Arrangement.Horizontal)
      check(Hestrel.Arrangement.Horizontal, g.arrangement)
      g:SetArrangement(Hestrel.Arrangement.Vertical)
      g.ViewPort = Engine.Vector2(200, 100)
      check(100, g.viewPort.y)
      g:ReBuild()
    )lua"), "");
    // A cell carries its new name before the handler runs, so both halves of each note agree.
    // Setting ChildCount hands over three cells, RemoveChild(0) leaves two, and two more passes of
    // two come from the calls after it.
    EXPECT_EQ(Notes(), "0@0 1@1 2@2 0@0 1@1 0@0 1@1 0@0 1@1");
    // The viewport is now 100 high and lines step by 105: one line covers it and one is spare.
    EXPECT_EQ(grid->totalCount, 2);
    ASSERT_EQ(RunAs(caller, R"lua(
      local g = find('Grid'):GetComponent('UIGridView')
      g:AddChangeItemListener(function(cell, i) if i == 1 then error('no row ' .. i) end note(i) end)
      g:RefreshViewItem()
      g:AddChangeItemListener(nil)
      g:BackTop()
    )lua"), "");
    // Reading the notes empties them, so these are the second script's alone. Index 0 is noted,
    // index 1 raises its error before its note, and once the handler is nil BackTop adds nothing.
    EXPECT_EQ(Notes(), "0");
    EXPECT_EQ(log.Count(LogLevel::Error, "no row 1"), 1);
    // The next caller expects exactly one such error again, so this one must not be counted with
    // it.
    log.Clear();
    // Removed at once, so that find('Grid') in the next pass cannot return this object.
    DestroyImmediate(sr->gameObject());
  }
}

TEST_F(ListsScript, RecyclingListsPoolTheirCellsFromTheBundle) {
  for (test::Caller caller : test::kCallers) {
    SCOPED_TRACE(test::Name(caller));
    auto* list = test::MakeScrollView<RecyclingList>("List", {300, 250});
    ASSERT_EQ(RunAs(caller, R"lua(
      local l = find('List'):GetComponent('RecyclingList')
      check('prefab', l.BundleName)
      l.prefabName = 'Row'
      l.totalCount = 10
      l:AddChangeItemListener(function(cell, i) cell.gameObject.name = tostring(i) note('in' .. i) end)
      l:ToPoolItemListenner(function(cell, i) note('out' .. i) end)
      l:RefillCells(0)
      check('1', Hestrel.UIEvent.TableKey(1).gameObject.name)
    )lua"), "");
    // With rows of 100 in a view of 250, rows 0 and 1 fill 200 and row 2 covers the rest.
    EXPECT_EQ(Notes(), "in0 in1 in2");
    list->content->set_anchoredPosition({0, 120});
    // The test sends no scroll event; the list notices the offset in its own frame. 120 hides row
    // 0, which ends at 100, and the view now ends at 370, inside row 3.
    frames.Frame();
    EXPECT_EQ(Notes(), "out0 in3");
    ASSERT_EQ(RunAs(caller, R"lua(
      local l = find('List'):GetComponent('RecyclingList')
      l:DeleteDicItem(2)
      check(nil, Hestrel.UIEvent.TableKey(2))
      l:ClearCells()
      check(0, l.totalCount)
      l:DelectPool()
    )lua"), "");
    // DeleteDicItem took 2 out of the shared map alone; its cell stayed in the list, so ClearCells
    // reports it with the others.
    EXPECT_EQ(Notes(), "out1 out2 out3");
    EXPECT_EQ(list->content->childCount(), 0);
    RecyclingList::rectDic().clear();
    DestroyImmediate(list->gameObject());
    frames.Frame();
  }
}

TEST_F(ListsScript, TheSharedItemMapIsReadAndReplacedAsATable) {
  for (test::Caller caller : test::kCallers) {
    SCOPED_TRACE(test::Name(caller));
    auto* list = test::MakeScrollView<RecyclingList>("List", {300, 250});
    RectTransform* loose = test::AddRect(GameObject::Create("Loose"), {10, 10});
    ASSERT_EQ(RunAs(caller, R"lua(
      local L = Hestrel.RecyclingList
      local l = find('List'):GetComponent('RecyclingList')
      l.prefabName = 'Row'
      l.totalCount = 10
      l:AddChangeItemListener(function(cell, i) cell.gameObject.name = tostring(i) end)
      l:RefillCells(0)
      local dic, n = L.rectDic, 0
      for k, cell in pairs(dic) do
        n = n + 1
        check(tostring(k), cell.gameObject.name)
      end
      check(3, n)
      dic[1] = nil
      check('1', Hestrel.UIEvent.TableKey(1).gameObject.name)
      check(false, rawequal(dic, L.rectDic))
      L.rectDic = {[7] = dic[0], [-2] = find('Loose')}
      check(nil, Hestrel.UIEvent.TableKey(0))
      check('0', Hestrel.UIEvent.TableKey(7).gameObject.name)
      check('Loose', L.rectDic[-2].gameObject.name)
      local ok, err = pcall(function() L.rectDic = {[7] = dic[2], [1.5] = dic[0]} end)
      check(false, ok)
      check(true, err:find('item indices expected as keys', 1, true) ~= nil)
      ok, err = pcall(function() L.rectDic = {[7] = dic[2], x = dic[0]} end)
      check(false, ok)
      ok, err = pcall(function() L.rectDic = {[3] = find('host')} end)
      check(false, ok)
      check(true, err:find('Engine.RectTransform', 1, true) ~= nil)
      ok = pcall(function() L.rectDic = 5 end)
      check(false, ok)
      check('0', Hestrel.UIEvent.TableKey(7).gameObject.name)
    )lua"), "");
    // This refers to the static map itself, so it also shows the emptying done by the second
    // script. The script, in contrast, gets a fresh table at each read: clearing dic[1] there
    // changed nothing, and it is assigning rectDic that writes, replacing all entries at once.
    auto& cells = RecyclingList::rectDic();
    ASSERT_EQ(cells.size(), 2u) << "a failed write leaves the map as it was";
    ASSERT_TRUE(cells.contains(7) && cells.contains(-2));
    // A key need not match what its cell shows: the script stored row 0 under 7.
    EXPECT_EQ(cells[7]->gameObject()->name(), "0");
    EXPECT_EQ(cells[-2].get(), loose);
    // The entry for -2 now refers to a destroyed object. The table built for the script leaves it
    // out, so one key remains.
    DestroyImmediate(loose->gameObject());
    ASSERT_EQ(RunAs(caller, R"lua(
      local L = Hestrel.RecyclingList
      local n = 0
      for k in pairs(L.rectDic) do n = n + 1 check(7, k) end
      check(1, n)
      L.rectDic = nil
      check(nil, next(L.rectDic))
    )lua"), "");
    EXPECT_TRUE(cells.empty());
    DestroyImmediate(list->gameObject());
    frames.Frame();
  }
}

TEST_F(ListsScript, TheScrollerAdapterAsksTheScriptForCells) {
  for (test::Caller caller : test::kCallers) {
    SCOPED_TRACE(test::Name(caller));
    // Two cells of 60 fill the 120 exactly and a third is kept at the edge, which gives the groups
    // of three in the notes.
    ScrollRect* sr = test::MakeScrollView("Scroller", {300, 120});
    auto* scroller = sr->gameObject()->AddComponent<EnhancedScroller>();
    auto* controller = sr->gameObject()->AddComponent<ScrollerController>();
    controller->myScroller = scroller;
    GameObject* tmpl = test::MakeCellTemplate("Row", {300, 60});
    controller->cellView = tmpl->AddComponent<CellView>();
    ASSERT_EQ(RunAs(caller, R"lua(
      local s = find('Scroller'):GetComponent('ScrollerController')
      s.returnHigh = true
      s:AddChangeItemListener(function(cell, d, c) note(d .. ':' .. c) end)
      s:AddRycycleAction(function(cell) note('r') end)
      s:InitScroller(100)
      check(100, s:GetNumberOfCells(s.myScroller))
      check(60, s:GetCellViewSize(s.myScroller, 3))
      check(60, s.cellView:GetCellHigh())
      s:JumpToDataIndex(50, 0, 0, false)
      check(3000, s.myScroller.ScrollPosition)
      s:JumpToDataIndex(100, 0, 0, true)
      s:InitScroller(0)
    )lua"), "");
    // Jumping to 50 scrolls to 50 * 60 = 3000 and returns the three old cells before new ones are
    // asked for. Index 100 is past the last, 99, so it just warns, and a count of 0 returns the
    // last three.
    EXPECT_EQ(Notes(), "0:0 1:1 2:2 r r r 50:50 51:51 52:52 r r r");
    EXPECT_EQ(log.Count(LogLevel::Warning, "no data index 100 among 100"), 1);
    log.Clear();
    DestroyImmediate(sr->gameObject());
    // The template is a root of its own, so destroying the scroller does not take it along.
    DestroyImmediate(tmpl);
  }
}

}  // namespace
}  // namespace hestrel
