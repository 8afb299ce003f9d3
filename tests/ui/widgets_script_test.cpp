// The pagers, banners, drag forwarders and dropdown helpers as scripts use
// them, from the main chunk, a plain coroutine and a routine.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/resource_manager.h"
#include "runtime/assets/asset_bundle.h"
#include "runtime/assets/sprite.h"
#include "runtime/core/game_object.h"
#include "runtime/toolkit/canvas.h"
#include "runtime/toolkit/font.h"
#include "runtime/toolkit/image.h"
#include "runtime/toolkit/rect_transform.h"
#include "runtime/toolkit/scroll_rect.h"
#include "runtime/toolkit/text.h"
#include "runtime/toolkit/toggle.h"
#include "runtime/toolkit/vertex_helper.h"
#include "ui/banners.h"
#include "ui/drag_forwarding.h"
#include "ui/dropdowns.h"
#include "ui/pagers.h"
#include "ui/small_graphics.h"
#include "dropdown_fixture.h"
#include "support/bundle_maker.h"
#include "ui_script_fixture.h"

namespace hestrel {
namespace {

// Takes its world, script state and Notes from UiScriptTest. The tests loop over the callers and
// end a pass by destroying what they made at once, because the chunks look objects up by name and
// could otherwise find an old one.
class WidgetsScript : public test::UiScriptTest {};

// The object 'host' has no dropdown, which drives the failure paths: SetDropdown and
// AddDropdownOnValueChange only log there, while SetCurrentNode raises an error that pcall turns
// into false.
TEST_F(WidgetsScript, DropdownsAreFilledSortedAndHeardFromScripts) {
  for (test::Caller caller : test::kCallers) {
    SCOPED_TRACE(test::Name(caller));
    CustomDropdown* dd = test::MakeDropdown();
    ASSERT_EQ(RunAs(caller, R"lua(
      local tf = find('Pick')
      local D = Hestrel.DropdownUI
      D.SetDropdown(tf, 1, {'red', 'green', 'blue'}, nil)
      D.AddDropdownOnValueChange(tf, function(i) note('picked' .. i) end)
      D.SetCurrentNode(tf, 2)
      D.SetCurrentNode(tf, 2)
      D.SetDropdown(tf, 0, nil, nil)
      D.SetDropdown(find('host'), 0, {'x'}, nil)
      D.AddDropdownOnValueChange(find('host'), function() end)
      local d = tf:GetComponent('CustomDropdown')
      d:UpdateDropdownView({'b', 'a'})
      d:SetHighlightedColor(Engine.Color(0, 1, 0, 1))
      d:Show()
      d:SetCanvasSoringOrder('Top', 0)
      local ok = pcall(D.SetCurrentNode, find('host'), 1)
      check(false, ok)
    )lua"), "");
    // The dropdown starts at option 1, so the first SetCurrentNode(tf, 2) is a change and the
    // repeated call is not. Filling the list again later adds no note either.
    EXPECT_EQ(Notes(), "picked2");
    EXPECT_EQ(log.Count(LogLevel::Info, "SetDropdown  null"), 1);
    EXPECT_EQ(log.Count(LogLevel::Error, "SetDropdown Error"), 1);
    EXPECT_EQ(log.Count(LogLevel::Info, "function AddDropdownOnValueChange is error: "), 1);
    ASSERT_EQ(dd->options().size(), 2u);
    EXPECT_EQ(dd->captionText->text(), "b");
    ASSERT_TRUE(dd->isShown());
    EXPECT_EQ(dd->list()->GetComponent<Canvas>()->sortingOrder, 3000);
    // The counts above are exact, so messages left from this caller would add to those of the
    // next.
    log.Clear();
    DestroyImmediate(dd->gameObject());
  }
}

TEST_F(WidgetsScript, PagersBannersAndDragForwardersFromScripts) {
  for (test::Caller caller : test::kCallers) {
    SCOPED_TRACE(test::Name(caller));
    RectTransform* view = test::MakeRect("Pager", nullptr, {100, 50});
    view->set_pivot({0, 1});
    // Four pages of 100 in a view of 100 leave 300 to scroll. The pivot and anchors at the left
    // edge make position 0 the first page.
    RectTransform* content = test::MakeRect("Content", view, {400, 50});
    content->set_anchorMin({0, 1});
    content->set_anchorMax({0, 1});
    content->set_pivot({0, 1});
    content->set_anchoredPosition({0, 0});
    for (int i = 0; i < 4; ++i) test::MakeRect("page", content, {100, 50});
    auto* sr = view->gameObject()->AddComponent<ScrollRect>();
    sr->content = content;
    auto* pager = view->gameObject()->AddComponent<PageView>();
    RectTransform* banner = test::MakeRect("Banner", nullptr, {300, 50});
    Transform* strip = test::MakeRect("Container", banner, {300, 50});
    auto* mover = banner->gameObject()->AddComponent<ScrollViewMove>();
    mover->moveItem = strip;
    auto* drag = test::MakeRect("Item", nullptr, {10, 10})->gameObject()->AddComponent<DragEx>();
    frames.Frame();
    // Of the pages 0 to 3, pageTo(9) names none: the index stays 2 and the listener hears nothing
    // more, so Notes holds page2 once. smooting is read without being set, which checks its
    // default of 4.
    ASSERT_EQ(RunAs(caller, R"lua(
      local p = find('Pager'):GetComponent('PageView')
      p:AddItemEventListener(function(i) note('page' .. i) end)
      p.sensitivity = 1
      check(1, p.sensitivity)
      check(4, p.smooting)
      p:pageTo(2)
      p:pageTo(9)
      check(2, p.currentPageIndex)
      local m = find('Banner'):GetComponent('ScrollViewMove')
      m.moveSpeed = 4
      m:MoveRight()
      local d = find('Item'):GetComponent('DragEx')
      d.func1 = function(t, e) note(t.gameObject.name .. '@' .. e.position.x) end
    )lua"), "");
    // posList holds a page's normalized scroll position, and the view is already there before the
    // test runs further frames.
    EXPECT_FLOAT_EQ(sr->horizontalNormalizedPosition(), pager->posList[2]);
    // MoveRight shifts the strip left by one banner width of 300, and four frames of 0.25 s are
    // enough at moveSpeed 4.
    frames.Frames(4);
    EXPECT_FLOAT_EQ(strip->localPosition().x, -300);
    PointerEventData data;
    data.position = {42, 0};
    drag->OnBeginDrag(data);
    EXPECT_EQ(Notes(), "page2 Item@42");
    DestroyImmediate(view->gameObject());
    DestroyImmediate(banner->gameObject());
    DestroyImmediate(drag->gameObject());
  }
}

TEST_F(WidgetsScript, DropdownOptionsTakeTheirImagesFromTheImageBundle) {
  // Added once, before the loop, because all callers read the same bundle; ResetForTest at the end
  // clears the shared manager for later tests.
  ResourceManager::AddBundle(
      "image",
      AssetBundle::LoadFromMemory(test::MakeBundle({{"icons/coin.png", test::MakePng(2, 2)}, {"gem.png", test::MakePng(4, 2)}})),
      false);
  for (test::Caller caller : test::kCallers) {
    SCOPED_TRACE(test::Name(caller));
    CustomDropdown* dd = test::MakeDropdown();
    dd->captionImage = test::MakeRect("Icon", dd->transform(), {30, 30})->gameObject()->AddComponent<Image>();
    // One text meets three image names, so the missing texts become empty, and the unknown name
    // gives no sprite without logging an error. Value 1 selects the second option, which is why
    // the caption shows the gem.
    ASSERT_EQ(RunAs(caller, R"lua(
      local tf = find('Pick')
      Hestrel.DropdownUI.SetDropdown(tf, 1, {'gold'}, {'coin', 'gem', 'none'})
    )lua"), "");
    const auto& options = dd->options();
    ASSERT_EQ(options.size(), 3u) << "as many options as the longer array";
    // The sprite is found by its bare file name, without the icons folder or the extension.
    Sprite* coin = ResourceManager::LoadAssetSprite("image", "coin");
    Sprite* gem = ResourceManager::LoadAssetSprite("image", "gem");
    ASSERT_TRUE(coin && gem);
    EXPECT_EQ(options[0].text, "gold");
    ASSERT_TRUE(options[0].image && options[1].image);
    EXPECT_EQ(options[0].image->texture(), coin->texture());
    EXPECT_EQ(options[1].image->texture(), gem->texture());
    EXPECT_EQ(options[1].text, "");
    EXPECT_EQ(options[2].image, nullptr) << "no sprite of that name";
    ASSERT_NE(dd->captionImage->sprite(), nullptr);
    EXPECT_EQ(dd->captionImage->sprite()->texture(), gem->texture());
    EXPECT_EQ(log.Count(LogLevel::Error, "SetDropdown Error"), 0);
    DestroyImmediate(dd->gameObject());
  }
  ResourceManager::ResetForTest();
}

TEST_F(WidgetsScript, FunctionFieldsGiveBackWhatTheScriptWrote) {
  for (test::Caller caller : test::kCallers) {
    SCOPED_TRACE(test::Name(caller));
    RectTransform* view = test::MakeRect("Pager", nullptr, {100, 50});
    RectTransform* content = test::MakeRect("Content", view, {300, 50});
    for (int i = 0; i < 3; ++i) test::MakeRect("page", content, {100, 50});
    view->gameObject()->AddComponent<ScrollRect>()->content = content;
    auto* pager = view->gameObject()->AddComponent<PageView>();
    auto* drag = test::MakeRect("Item", nullptr, {10, 10})->gameObject()->AddComponent<DragEx>();
    frames.Frame();
    // The getter has to hand back the very function that was assigned, not a wrapper around it.
    // After OnPageChanged is set to nil, pageTo(2) still turns the page but notes nothing.
    // Clearing func2 must leave func3 alone.
    ASSERT_EQ(RunAs(caller, R"lua(
      local p = find('Pager'):GetComponent('PageView')
      check(nil, p.OnPageChanged)
      local changed = function(i) note('changed' .. i) end
      p.OnPageChanged = changed
      check(changed, p.OnPageChanged)
      p:pageTo(1)
      p.OnPageChanged = nil
      check(nil, p.OnPageChanged)
      p:pageTo(2)
      local d = find('Item'):GetComponent('DragEx')
      local fns = {function() note('begin') end, function() note('step') end, function() note('end') end}
      for i = 1, 3 do
        check(nil, d['func' .. i])
        d['func' .. i] = fns[i]
      end
      for i = 1, 3 do check(fns[i], d['func' .. i]) end
      d.func2 = nil
      check(nil, d.func2)
      check(fns[3], d.func3)
    )lua"), "");
    EXPECT_EQ(pager->currentPageIndex, 2);
    EXPECT_FALSE(drag->func2);
    PointerEventData data;
    // Begin, step and end call func1, func2 and func3. func2 is empty by now, so OnDrag logs the
    // one error and Notes goes from begin straight to end.
    drag->OnBeginDrag(data);
    drag->OnDrag(data);
    drag->OnEndDrag(data);
    EXPECT_EQ(Notes(), "changed1 begin end");
    EXPECT_EQ(log.Count(LogLevel::Error, "function is nil！"), 1);
    pager->OnPageChanged = [](int) {};
    ASSERT_EQ(RunAs(caller, "check(nil, find('Pager'):GetComponent('PageView').OnPageChanged)"), "")
        << "a handler set by native code is no script function";
    log.Clear();
    DestroyImmediate(view->gameObject());
    DestroyImmediate(drag->gameObject());
  }
}

TEST_F(WidgetsScript, AClickOpensTheCustomListAtTheChosenOption) {
  for (test::Caller caller : test::kCallers) {
    SCOPED_TRACE(test::Name(caller));
    CustomDropdown* dd = test::MakeDropdown();
    // With the event left out, and (from a routine) given as nil.
    const std::string event = caller == test::Caller::Routine ? "nil" : "";
    // The closing parenthesis before lua belongs to the raw string's delimiter, so this part of
    // the chunk stops right after the opening one of OnPointerClick. The event text and the last
    // parenthesis complete the call, as OnPointerClick() or OnPointerClick(nil).
    ASSERT_EQ(RunAs(caller, R"lua(
      local d = find('Pick'):GetComponent('CustomDropdown')
      d:UpdateDropdownView({'a', 'b', 'c', 'd', 'e'})
      d:SetHighlightedColor(Engine.Color(1, 0, 0, 1))
      Hestrel.DropdownUI.SetCurrentNode(find('Pick'), 3)
      d:OnPointerClick()lua" + event + ")"), "");
    ASSERT_TRUE(dd->isShown());
    Transform* content = dd->transform()->Find("Dropdown List/Viewport/Content");
    ASSERT_NE(content, nullptr);
    // Options count from zero, so option 3 has rows 0 to 2 above it.
    EXPECT_FLOAT_EQ(content->localPosition().y, 120) << "three items of 40 up";
    // The colour was set before the list was open, so it has to reach the rows when the list is
    // shown.
    int highlighted = 0;
    for (Transform* row : content->children())
      if (row->Find("Item Label")->gameObject()->GetComponent<Text>()->color == Color(1, 0, 0, 1)) ++highlighted;
    EXPECT_EQ(highlighted, 1);
    DestroyImmediate(dd->gameObject());
  }
}

TEST_F(WidgetsScript, GradientsRecolourAMeshTheScriptBuilt) {
  for (test::Caller caller : test::kCallers) {
    SCOPED_TRACE(test::Name(caller));
    GameObject* go = GameObject::Create("Shade");
    go->AddComponent<RectTransform>();
    auto* gradient = go->AddComponent<ui::Gradient>();
    // The colour follows a vertex's height between the lowest and the highest one. At y = 10 of 40
    // the share is 0.25: red 255 * 0.25 = 63.75, green 100 * 0.25 = 25, alpha 128 + 127 * 0.25 =
    // 159.75. The expected 63, 25 and 159 show that fractions are cut off, not rounded.
    // AddTriangle(0, 1, 3) is refused because three vertices have indices 0 to 2, so the index
    // count stays 3.
    ASSERT_EQ(RunAs(caller, R"lua(
      local g = find('Shade'):GetComponent('Gradient')
      g.topColor = Engine.Color(1, 100 / 255, 0, 1)
      g.bottomColor = Engine.Color(0, 0, 0, 0.5)
      local vh = Engine.VertexHelper()
      for _, y in ipairs({0, 10, 40}) do vh:AddVert(V(0, y, 0), Engine.Color(1, 1, 1, 1), Engine.Vector2(0, 0)) end
      check(false, vh:AddTriangle(0, 1, 3))
      check(true, vh:AddTriangle(0, 1, 2))
      g:ModifyMesh(vh)
      check(3, vh.currentVertCount)
      check(3, vh.currentIndexCount)
      local function bytes(i)
        local c = vh:PopulateUIVertex(i).color
        local f = function(x) return math.floor(x * 255 + 0.5) end
        return f(c.r) .. ',' .. f(c.g) .. ',' .. f(c.b) .. ',' .. f(c.a)
      end
      check('0,0,0,128', bytes(0))
      check('63,25,0,159', bytes(1))
      check('255,100,0,255', bytes(2))
      check(10, vh:PopulateUIVertex(1).position.y)
      local ok = pcall(g.ModifyMesh, g, nil)
      check(false, ok)
      local v = Engine.UIVertex()
      v.position = V(0, 20, 0)
      vh:SetUIVertex(v, 1)
      check(20, vh:PopulateUIVertex(1).position.y)
      vh:Clear()
      check(0, vh.currentVertCount)
    )lua"), "");
    // The script calls ModifyMesh by hand, so the component itself has to look at its enabled
    // state.
    gradient->set_enabled(false);
    ASSERT_EQ(RunAs(caller, R"lua(
      local vh = Engine.VertexHelper()
      vh:AddVert(V(0, 0, 0), Engine.Color(0, 0, 1, 1), Engine.Vector2(0, 0))
      find('Shade'):GetComponent('Gradient'):ModifyMesh(vh)
      check(1, vh:PopulateUIVertex(0).color.b)
    )lua"), "") << "a switched-off gradient leaves the mesh alone";
    DestroyImmediate(go);
  }
}

}  // namespace
}  // namespace hestrel
