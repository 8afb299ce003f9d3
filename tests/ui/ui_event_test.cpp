/*
 * Drives UIEvent from Lua: binding functions to control events, setting layout and scroll values,
 * and looking up transforms. Objects are created in C++ and found by name from the scripts, so the
 * tests that build new objects for each run destroy the old ones first. Two ways of failing are
 * told apart: the adders and the layout and scroll setters write an Info line and return nothing,
 * while BtnInteractable and GetChildTrans raise a script error, which comes back as the text of
 * Run or RunAs.
 */
#include "ui/ui_event.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/core/transform.h"
#include "runtime/toolkit/dropdown.h"
#include "runtime/toolkit/input_field.h"
#include "runtime/toolkit/layout.h"
#include "runtime/toolkit/rect_transform.h"
#include "runtime/toolkit/scroll_rect.h"
#include "runtime/toolkit/selectable.h"
#include "runtime/toolkit/slider.h"
#include "runtime/toolkit/toggle.h"
#include "ui_script_fixture.h"

namespace hestrel {
namespace {

class UIEventScript : public test::UiScriptTest {
 protected:
  void SetUp() override {
    UiScriptTest::SetUp();
    // U is a Lua global, so every later script of the test can use the short name.
    ASSERT_EQ(Run("U = Hestrel.UIEvent"), "");
  }
  void TearDown() override {
    // The table belongs to UIEvent and not to the fixture, so entries left in it would still point
    // at this test's transforms in the next one.
    UIEvent::rectDic().clear();
    UiScriptTest::TearDown();
  }
  template <class T>
  T* Make(const char* name) {
    return GameObject::Create(name)->AddComponent<T>();
  }
};

// Each adder hands the control's new value to the script; binding twice
// calls twice; a failing function is logged with the member's text and the
// next listener still runs.
TEST_F(UIEventScript, AddersCallWithTheNewValue) {
  struct Case {
    const char* adder;
    const char* object;
    std::function<void()> change;
    const char* want;
    const char* text;
  };
  // Fresh controls for each caller: listeners are never removed.
  ScrollRect* scroll = nullptr;
  // The cases below capture these pointers by reference. The table is built once, yet each change
  // acts on the controls made for the current caller.
  Toggle* toggle = nullptr;
  Scrollbar* bar = nullptr;
  Slider* slider = nullptr;
  InputField* input = nullptr;
  Dropdown* drop = nullptr;
  // The log text is listed apart from the adder's name because the two can differ:
  // AddScrollRectOnValueChange logs as AddScrollRectValueChange.
  const std::vector<Case> cases = {
      {"AddScrollRectOnValueChange", "scroll", [&] { scroll->onValueChanged.Invoke({0.25f, 0.75f}); }, "0.25,0.75",
       "function AddScrollRectValueChange is error: "},
      {"AddToggleValueChange", "toggle", [&] { toggle->onValueChanged.Invoke(true); }, "true",
       "function AddToggleValueChange is error: "},
      {"AddScrollBarOnValueChange", "bar", [&] { bar->onValueChanged.Invoke(0.5f); }, "0.5",
       "function AddScrollBarOnValueChange is error: "},
      {"AddSliderOnValueChange", "slider", [&] { slider->onValueChanged.Invoke(3.5f); }, "3.5",
       "function AddSliderOnValueChange is error: "},
      {"AddInputFieldOnValueChange", "input", [&] { input->onValueChanged.Invoke("ab"); }, "ab",
       "function AddInputFieldOnValueChange is error: "},
      {"AddInputFieldOnEndEdit", "input", [&] { input->onEndEdit.Invoke("done"); }, "done",
       "function AddInputFieldOnEndEdit is error: "},
      {"AddDropdownValueChange", "drop", [&] { drop->onValueChanged.Invoke(2); }, "2",
       "function AddDropdownValueChange is error: "},
  };
  for (test::Caller caller : test::kCallers) {
    GameObject* holder = GameObject::Create("holder");
    // The component type is deduced from the pointer passed in, so one lambda builds all six
    // controls. All of them go under holder, and destroying it removes the whole set before the
    // next caller looks up the same names.
    auto Make = [&]<class T>(T*& out, const char* name) {
      GameObject* go = GameObject::Create(name);
      go->transform()->SetParent(holder->transform());
      out = go->AddComponent<T>();
    };
    Make(scroll, "scroll");
    Make(toggle, "toggle");
    Make(bar, "bar");
    Make(slider, "slider");
    Make(input, "input");
    Make(drop, "drop");
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(test::Name(caller)) + " " + c.adder);
      log.Clear();
      // The scroll event passes a pair, written as "x,y"; the other events pass a single value
      // that can be noted as it is. The comparison goes through std::string because two char
      // pointers would be compared by address.
      std::string fn = c.object == std::string("scroll") ? "function(p) note(p.x .. ',' .. p.y) end"
                                                         : "function(v) note(v) end";
      std::string add = "U." + std::string(c.adder) + "(find('" + c.object + "'), ";
      // The failing function is bound between two copies of the working one. Two notes therefore
      // show both that a repeated binding counts twice and that an error does not stop the
      // listeners after it.
      ASSERT_EQ(RunAs(caller, add + fn + ") " + add + "function() error('listener broke') end) " + add + fn + ")"),
                "");
      c.change();
      EXPECT_EQ(Notes(), std::string(c.want) + " " + c.want) << "both copies, around the failing one";
      // A listener's error is logged at Info level, not as an error.
      EXPECT_EQ(log.Count(LogLevel::Info, std::string(c.text)), 1);
      EXPECT_EQ(log.Count(LogLevel::Info, "listener broke"), 1);
    }
    DestroyImmediate(holder);
  }
}

// Every member from the adders to the scroll setters logs its fixed text
// and the failure when the control is missing, and returns nothing.
TEST_F(UIEventScript, AMissingControlIsLoggedWithTheMembersText) {
  GameObject::Create("bare");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"AddScrollRectOnValueChange(t, note)", "function AddScrollRectValueChange is error: "},
      {"AddToggleValueChange(t, note)", "function AddToggleValueChange is error: "},
      {"AddScrollBarOnValueChange(t, note)", "function AddScrollBarOnValueChange is error: "},
      {"AddSliderOnValueChange(t, note)", "function AddSliderOnValueChange is error: "},
      {"AddInputFieldOnValueChange(t, note)", "function AddInputFieldOnValueChange is error: "},
      {"AddInputFieldOnEndEdit(t, note)", "function AddInputFieldOnEndEdit is error: "},
      {"AddDropdownValueChange(t, note)", "function AddDropdownValueChange is error: "},
      {"SetVerticalLayoutGroupSpacing(t, 4, 1)", "function SetVerticalLayoutGroupSpacing is error: "},
      {"SetHorizontalLayoutGroupSpacing(t, 4, 1)", "function SetHorizontalLayoutGroupSpacing is error: "},
      {"SetScrollRectVerticalNormalizedPosition(t, 0.5)", "function SetScrollRectVerticalNormalizedPosition is error: "},
      {"SetScrollRectHorizontalNormalizedPosition(t, 0.5)",
       "function SetScrollRectHhorizontalNormalizedPosition is error: "},
  };
  for (const auto& [call, text] : cases) {
    SCOPED_TRACE(call);
    for (const char* target : {"find('bare')", "nil"}) {
      log.Clear();
      // select('#') counts the returned values, so it tells returning nothing (0) from returning
      // nil (1). The call texts use the local t, which is an object without the control in one
      // round and nil in the other.
      ASSERT_EQ(Run(std::string("local t = ") + target + " check(0, select('#', U." + call + "))"), "");
      auto lines = log.lines();
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].level, LogLevel::Info);
      // rfind with position 0 matches only at the start of the line, so the fixed text has to come
      // first.
      EXPECT_EQ(lines[0].text.rfind(text, 0), 0u) << lines[0].text;
      EXPECT_GT(lines[0].text.size(), text.size()) << "the failure follows";
    }
  }
}

TEST_F(UIEventScript, LayoutAndButtonSetters) {
  auto* v = Make<VerticalLayoutGroup>("vertical");
  auto* h = Make<HorizontalLayoutGroup>("horizontal");
  auto* b = Make<Button>("button");
  GameObject::Create("bare");
  for (test::Caller caller : test::kCallers) {
    SCOPED_TRACE(test::Name(caller));
    log.Clear();
    // The third argument is an alignment number for the vertical group, where 7 is LowerCenter,
    // but the left padding for the horizontal one.
    ASSERT_EQ(RunAs(caller, "U.SetVerticalLayoutGroupSpacing(find('vertical'), 6.5, 7) "
                            "U.SetHorizontalLayoutGroupSpacing(find('horizontal'), 3, 12) "
                            "U.BtnInteractable(find('button'), false)"),
              "");
    EXPECT_EQ(v->spacing, 6.5f);
    EXPECT_EQ(v->childAlignment, TextAnchor::LowerCenter);
    EXPECT_EQ(h->spacing, 3.0f);
    EXPECT_EQ(h->padding.left, 12);
    EXPECT_FALSE(b->interactable());
    EXPECT_TRUE(log.lines().empty());
    EXPECT_NE(RunAs(caller, "U.BtnInteractable(find('bare'), true)").find("BtnInteractable"), std::string::npos)
        << "no button is a script error";
    // Switched on again so that the next caller's false is a real change.
    b->set_interactable(true);
  }
  log.Clear();
  // An alignment outside the enum is refused before anything is written: the spacing keeps its 6.5
  // instead of becoming 1.
  ASSERT_EQ(Run("U.SetVerticalLayoutGroupSpacing(find('vertical'), 1, 9)"), "");
  EXPECT_EQ(log.Count(LogLevel::Info, "function SetVerticalLayoutGroupSpacing is error: "), 1) << "no alignment 9";
  EXPECT_EQ(v->spacing, 6.5f);
}

TEST_F(UIEventScript, GetChildTransByNumberedName) {
  struct Case {
    std::vector<std::string> children;
    bool plain_child;
    const char* call;
    const char* error;
  };
  // The number is matched against the child's name, not its position: 10 finds the first of two
  // children. A number that no child has gives nil. The checks cover all children, not just the
  // wanted one, so asking for 1 still fails when a sibling is called "a", when two others are both
  // "2", or when the child "9" has no RectTransform. A name such as "1x" does not pass as 1.
  const std::vector<Case> cases = {
      {{"1", "2", "3"}, false, "check('3', U.GetChildTrans(p, 3).gameObject.name)", ""},
      {{"10", "2"}, false, "check('10', U.GetChildTrans(p, 10).gameObject.name)", ""},
      {{"1", "2"}, false, "check(nil, U.GetChildTrans(p, 4))", ""},
      {{}, false, "check(nil, U.GetChildTrans(p, 0))", ""},
      {{"1", "a"}, false, "U.GetChildTrans(p, 1)", "not a whole number"},
      {{"1", "1x"}, false, "U.GetChildTrans(p, 1)", "not a whole number"},
      {{"2", "2"}, false, "U.GetChildTrans(p, 1)", "two children"},
      {{"1"}, true, "U.GetChildTrans(p, 1)", "not a RectTransform"},
  };
  for (test::Caller caller : test::kCallers) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(test::Name(caller)) + " " + c.call);
      GameObject* parent = GameObject::Create("parent");
      for (const std::string& name : c.children) {
        GameObject* child = GameObject::Create(name);
        child->AddComponent<RectTransform>();
        child->transform()->SetParent(parent->transform());
      }
      if (c.plain_child) GameObject::Create("9")->transform()->SetParent(parent->transform());
      std::string err = RunAs(caller, std::string("local p = find('parent') ") + c.call);
      // An empty expected error means that the script has to succeed, including the check inside
      // it.
      if (*c.error) EXPECT_NE(err.find(c.error), std::string::npos) << err;
      else EXPECT_EQ(err, "");
      // Each case finds its parent by the same name, so the old one must be gone before the next
      // is created.
      DestroyImmediate(parent);
    }
  }
}

TEST_F(UIEventScript, TableKeyReadsTheCellTable) {
  auto* cell = GameObject::Create("cell")->AddComponent<RectTransform>();
  UIEvent::rectDic()[5] = cell;
  UIEvent::rectDic()[6] = GameObject::Create("gone")->AddComponent<RectTransform>();
  // Entry 6 stays in the table after its object is destroyed. A script must get nil for it, just
  // as for key 7, which was never stored.
  DestroyImmediate(UIEvent::rectDic()[6]->gameObject());
  for (test::Caller caller : test::kCallers) {
    SCOPED_TRACE(test::Name(caller));
    EXPECT_EQ(RunAs(caller, "check('cell', U.TableKey(5).gameObject.name) check(nil, U.TableKey(7)) check(nil, U.TableKey(6))"),
              "");
  }
}

}  // namespace
}  // namespace hestrel
