// The toolkit's classes as scripts use them, from the main chunk, from a
// plain coroutine and from a routine.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/core/game_object.h"
#include "runtime/script/engine_bindings.h"
#include "runtime/script/script_routines.h"
#include "runtime/script/script_state.h"
#include "runtime/toolkit/canvas.h"
#include "runtime/toolkit/dropdown.h"
#include "runtime/toolkit/input_field.h"
#include "runtime/toolkit/layout.h"
#include "runtime/toolkit/scroll_rect.h"
#include "runtime/toolkit/slider.h"
#include "runtime/toolkit/text.h"
#include "runtime/toolkit/toggle.h"
#include "runtime/toolkit/toolkit_bindings.h"
#include "support/lua_cases.h"
#include "support/world_fixture.h"

namespace hestrel {
namespace {

// An empty concrete behaviour that gives the script routines an object to run on.
class Host : public Behaviour {};

// Holds a script state with the engine and toolkit bindings, plus one named object for each
// component that the Lua cases look up. Objects live for the whole test, so the cases share them
// and each must cope with what an earlier run left behind.
class ToolkitBindingsTest : public test::WorldTest {
 protected:
  ToolkitBindingsTest() {
    // Both sets of types go into the registry before it is bound to the state, so scripts see the
    // engine's classes and the toolkit's together.
    script::RegisterEngineBindings(registry);
    RegisterToolkitBindings(registry);
    state.Bind(registry);
    auto* canvas = GameObject::Create("ui")->AddComponent<Canvas>();
    // Scripts find these objects by `name`, so the strings below must match those in the Lua
    // cases.
    auto add = [&](const char* name) {
      auto* go = GameObject::Create(name);
      go->transform()->SetParent(canvas->transform(), false);
      go->AddComponent<RectTransform>()->set_sizeDelta({100, 30});
      return go;
    };
    // The fixed font makes the width in the label case predictable: its eight characters at size
    // 20 advance 10 each, giving 80. The two Chinese characters must count as one each, not as
    // their UTF-8 bytes.
    add("label")->AddComponent<Text>()->set_font(std::make_shared<FixedFont>());
    add("toggle")->AddComponent<Toggle>();
    add("slider")->AddComponent<Slider>();
    add("field")->AddComponent<InputField>();
    // The script clears the options and adds two, so setting the value to 5 is held to the last
    // index, 1.
    add("dropdown")->AddComponent<Dropdown>();
    add("row")->AddComponent<HorizontalLayoutGroup>();
    add("button")->AddComponent<Button>();
    host = GameObject::Create("Main")->AddComponent<Host>();
    routines = std::make_unique<script::ScriptRoutines>(state, host);
  }
  // Members are destroyed in reverse order, so the routines go before the state they were built
  // on, and the state before the registry bound to it.
  script::TypeRegistry registry;
  script::ScriptState state;
  Host* host = nullptr;
  std::unique_ptr<script::ScriptRoutines> routines;
};

// Each body may run any number of times, in any of the three places.
const std::vector<test::LuaCase> kCases = {
    {"rect transform", "local rt = Engine.GameObject.Find('label').transform "
                       "rt.sizeDelta = Engine.Vector2(40, 20) rt.anchoredPosition = Engine.Vector2(3, 4) "
                       "assert(rt.rect.width == 40 and rt.anchoredPosition.y == 4 and rt.pivot.x == 0.5)"},
    {"text label", "local t = Engine.GameObject.Find('label'):GetComponent('Text') "
                   "t.text = '你好 world' t.fontSize = 20 t.alignment = Engine.TextAnchor.MiddleCenter "
                   "assert(t.text == '你好 world' and t.fontSize == 20 and t.alignment == Engine.TextAnchor.MiddleCenter) "
                   "t.color = Engine.Color(1, 0, 0, 1) assert(t.color.r == 1 and t.color.g == 0) "
                   "assert(t.preferredWidth == 80) t:CrossFadeAlpha(0, 0, true)"},
    {"toggle", "local t = Engine.GameObject.Find('toggle'):GetComponent('Toggle') "
               "t.isOn = true assert(t.isOn) t:SetIsOnWithoutNotify(false) assert(not t.isOn)"},
    {"slider", "local s = Engine.GameObject.Find('slider'):GetComponent('Slider') "
               "s.maxValue = 10 s.value = 99 assert(s.value == 10 and s.normalizedValue == 1) s.value = 0"},
    {"input field", "local f = Engine.GameObject.Find('field'):GetComponent('InputField') "
                    "f.characterLimit = 3 f.text = 'abcdef' assert(f.text == 'abc') f.characterLimit = 0"},
    {"dropdown", "local d = Engine.GameObject.Find('dropdown'):GetComponent('Dropdown') d:ClearOptions() "
                 "d:AddOption('a') d:AddOption('b') d.value = 5 assert(d.value == 1 and d:OptionText(1) == 'b')"},
    {"layout group", "local g = Engine.GameObject.Find('row'):GetComponent('HorizontalLayoutGroup') "
                     "g.spacing = 4 g.childAlignment = Engine.TextAnchor.LowerRight g.paddingLeft = 7 "
                     "assert(g.spacing == 4 and g.paddingLeft == 7)"},
    {"button", "local b = Engine.GameObject.Find('button'):GetComponent('Button') "
               "b.interactable = false assert(not b:IsInteractable()) b.interactable = true"},
    {"bad value", "Engine.GameObject.Find('slider'):GetComponent('Slider').value = 'high'", "value"},
};

// The helper runs the cases in the first two places. For routines the test starts them itself,
// lets frames pass, and then reads the results back from a Lua table.
TEST_F(ToolkitBindingsTest, ScriptsReachTheToolkitFromTheMainChunkACoroutineAndARoutine) {
  test::RunLuaCases(state, kCases, {test::LuaMode::Main, test::LuaMode::Coroutine});
  // RunInRoutine compiles a case and runs it under pcall inside a routine, so an error becomes a
  // line of text instead of ending the routine. Despite its name, `failures` also receives an "ok"
  // line for each case that passes.
  ASSERT_EQ(test::RunLua(state, R"(
    failures = {}
    function RunInRoutine(name, code)
      local body = assert(loadstring(code, '=case'))
      StartRoutine(function()
        local ok, err = pcall(body)
        failures[#failures + 1] = name .. ': ' .. (ok and 'ok' or tostring(err))
      end)
    end
  )"), "");
  for (const auto& c : kCases) {
    // Cases that are expected to fail carry an error text. They are left out here, because the
    // list compared below contains only successes.
    if (*c.error != 0) continue;
    ASSERT_TRUE(state.CallFunction("RunInRoutine", std::vector<script::Value>{script::Value(std::string(c.name)),
                                                                               script::Value(std::string(c.code))}));
  }
  // The results are read only after these frames, which give the routines time to run.
  frames.Frames(2);
  // Joins the Lua table into one string, so a single comparison covers all results and shows the
  // error text of any case that failed.
  auto got = state.CallFunction("table.concat", std::vector<script::Value>{script::Value(state.GetTable("failures")),
                                                                          script::Value("|")});
  ASSERT_TRUE(got && !got->empty());
  // Built in the order the routines were started, as in "rect transform: ok|text label: ok", so a
  // result that is missing, repeated or out of order also fails the test.
  std::string want;
  for (const auto& c : kCases)
    if (*c.error == 0) want += (want.empty() ? "" : "|") + std::string(c.name) + ": ok";
  EXPECT_EQ(got->front().get<std::string>(), want);
}

}  // namespace
}  // namespace hestrel
