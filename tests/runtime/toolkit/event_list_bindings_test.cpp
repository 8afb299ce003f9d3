// The controls' event lists as scripts use them: listeners added, removed
// and invoked from the main chunk, a plain coroutine and a routine, and
// reached by clicks of the pointer event system.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/core/game_object.h"
#include "runtime/core/input.h"
#include "runtime/core/screen.h"
#include "runtime/script/engine_bindings.h"
#include "runtime/script/script_routines.h"
#include "runtime/script/script_state.h"
#include "runtime/toolkit/canvas.h"
#include "runtime/toolkit/dropdown.h"
#include "runtime/toolkit/event_system.h"
#include "runtime/toolkit/graphic.h"
#include "runtime/toolkit/input_field.h"
#include "runtime/toolkit/scroll_rect.h"
#include "runtime/toolkit/slider.h"
#include "runtime/toolkit/toggle.h"
#include "runtime/toolkit/toolkit_bindings.h"
#include "support/lua_cases.h"
#include "support/world_fixture.h"
#include "toolkit_fixture.h"

namespace hestrel {
namespace {

// Adds nothing to Behaviour: it is there to be the component that the script routines are attached
// to.
class Host : public Behaviour {};

// One scene with one control of each kind, found by scripts through its object's name. The
// controls do not overlap, so a click at a control's centre reaches that control alone.
class EventListBindingsTest : public test::WorldTest {
 protected:
  EventListBindingsTest() {
    Screen::SetSize(200, 100);
    GameObject::Create("EventSystem")->AddComponent<EventSystem>();
    // Both sets of bindings go into the registry before the state is bound to it, so that scripts
    // can reach the engine's types as well as the controls.
    script::RegisterEngineBindings(registry);
    RegisterToolkitBindings(registry);
    state.Bind(registry);
    auto* canvas = GameObject::Create("ui")->AddComponent<Canvas>();
    canvas->gameObject()->AddComponent<GraphicRaycaster>();
    auto add = [&](const char* name, Vector2 at) {
      auto* go = test::CornerRect(name, canvas->transform(), at, {40, 20})->gameObject();
      go->AddComponent<Graphic>();  // the raycast target
      return go;
    };
    button = add("button", {30, 50})->AddComponent<Button>();
    add("toggle", {100, 50})->AddComponent<Toggle>();
    add("slider", {170, 80})->AddComponent<Slider>();
    add("bar", {170, 20})->AddComponent<Scrollbar>();
    add("field", {30, 15})->AddComponent<InputField>();
    auto* dropdown = add("dropdown", {100, 15})->AddComponent<Dropdown>();
    dropdown->AddOptions(std::vector<std::string>{"a", "b", "c"});
    auto* view = add("view", {170, 50})->AddComponent<ScrollRect>();
    // Far larger than the 40 x 20 view, so there is room to scroll and a normalised position of
    // 0.5 can be reached.
    auto* content = test::CornerRect("content", view->transform(), {0, 0}, {400, 400});
    view->content = content;
    host = GameObject::Create("Main")->AddComponent<Host>();
    routines = std::make_unique<script::ScriptRoutines>(state, host);
  }
  ~EventListBindingsTest() override { Screen::Reset(); }

  // The pointer rests on the control for a frame before the press, then press and release get a
  // frame each.
  void Click(float x, float y) {
    Input::MovePointer(x, y);
    frames.Frame();
    Input::PressPointer();
    frames.Frame();
    Input::ReleasePointer();
    frames.Frame();
  }
  // Runs `code` where `mode` says: "main", "coroutine" or "routine".
  std::string Run(const std::string& mode, const std::string& code) {
    // Whatever the mode, an empty result means success and other text is the error. A mode that is
    // neither "main" nor "coroutine" runs as a routine.
    if (mode == "main") return test::RunLua(state, code);
    if (mode == "coroutine") return test::RunLua(state, code, test::LuaMode::Coroutine);
    // An error inside a routine does not come back from the chunk that starts it, so pcall catches
    // it and a global carries it to a second chunk. The global is set to nil first: a routine that
    // has not finished by then leaves nil, which differs from '' and is reported as an error. `ok
    // and '' or ...` works because an empty string is true in Lua. `code` is pasted in front of "
    // end)", so it must not finish in an unclosed line comment.
    std::string wrapped = "routine_error = nil StartRoutine(function() local ok, err = pcall(function() " + code +
                          " end) routine_error = ok and '' or tostring(err) end)";
    std::string err = test::RunLua(state, wrapped);
    if (!err.empty()) return err;
    frames.Frame();
    return test::RunLua(state, "if routine_error ~= '' then error(tostring(routine_error), 0) end");
  }
  // The script's record of calls, read back through an error's text.
  std::string Calls() {
    // Level 0 keeps Lua from putting a source position in front of the text. Cutting at the first
    // newline drops whatever follows the message; without a newline, find gives npos and the whole
    // text is kept.
    std::string text = test::RunLua(state, "error(table.concat(calls, ','), 0)");
    return text.substr(0, text.find('\n'));
  }

  // The order matters on destruction, which runs from the bottom up: the routines go before the
  // state they run in, and the state before the registry it was bound to.
  script::TypeRegistry registry;
  script::ScriptState state;
  Button* button = nullptr;
  Host* host = nullptr;
  std::unique_ptr<script::ScriptRoutines> routines;
};

// `calls` and `first` are globals on purpose, since later chunks read the one and remove the
// other. `first` records how many arguments it got, so "first0" shows that a click passes none.
// `broken` stands between two good listeners to show that the list carries on past an error.
constexpr const char* kAddListeners = R"(
  local b = Engine.GameObject.Find('button'):GetComponent('Button')
  local t = Engine.GameObject.Find('toggle'):GetComponent('Toggle')
  calls = {}
  first = function(...) calls[#calls + 1] = 'first' .. select('#', ...) end
  local function broken() error('listener broke') end
  b.onClick:AddListener(first)
  b.onClick:AddListener(broken)
  b.onClick:AddListener(function() calls[#calls + 1] = 'last' end)
  t.onValueChanged:AddListener(function(on) calls[#calls + 1] = 'toggle ' .. tostring(on) end)
)";

TEST_F(EventListBindingsTest, PointerClicksReachScriptListenersUntilTheyAreRemoved) {
  // The three modes share one scene and one Lua state, so each pass has to leave both as it found
  // them: the lists are emptied at its end, and `calls` and the log are reset at its start.
  for (const std::string mode : {"main", "coroutine", "routine"}) {
    SCOPED_TRACE(mode);
    log.Clear();
    ASSERT_EQ(Run(mode, kAddListeners), "");
    Click(30, 50);
    Click(100, 50);
    // The broken listener is logged and the ones after it still run.
    EXPECT_EQ(Calls(), "first0,last,toggle true");
    EXPECT_EQ(log.Count(LogLevel::Error, "listener broke"), 1);

    // Removing a function removes it however the script names it.
    ASSERT_EQ(Run(mode, "local b = Engine.GameObject.Find('button'):GetComponent('Button') "
                        "b.onClick:RemoveListener(first) b.onClick:RemoveListener(function() end)"),
              "");
    Click(30, 50);
    EXPECT_EQ(Calls(), "first0,last,toggle true,last");
    // Left are the broken listener and the last one; removing a function that was never added
    // changes nothing.
    EXPECT_EQ(button->onClick.listenerCount(), 2);

    ASSERT_EQ(Run(mode, "Engine.GameObject.Find('button'):GetComponent('Button').onClick:RemoveAllListeners() "
                        "Engine.GameObject.Find('toggle'):GetComponent('Toggle').onValueChanged:RemoveAllListeners()"),
              "");
    Click(30, 50);
    // Shows that the toggle's list is empty, and also turns the toggle off again. Without this
    // second click the next mode would start with it on and record "toggle false".
    Click(100, 50);
    EXPECT_EQ(Calls(), "first0,last,toggle true,last");
  }
}

// Each body may run any number of times, in any of the three places: it
// clears the lists it fills.
const std::vector<test::LuaCase> kCases = {
    {"invoke passes the arguments",
     "local got = {} local function note(...) got[#got + 1] = table.concat({...}, ' ') end "
     "local s = Engine.GameObject.Find('slider'):GetComponent('Slider') s.onValueChanged:AddListener(note) "
     "s.maxValue = 10 s.value = 2.5 s.onValueChanged:Invoke(7) s.onValueChanged:RemoveAllListeners() s.value = 0 "
     "local d = Engine.GameObject.Find('dropdown'):GetComponent('Dropdown') d.onValueChanged:AddListener(note) "
     "d.value = 2 d.onValueChanged:RemoveListener(note) d.value = 0 "
     "local f = Engine.GameObject.Find('field'):GetComponent('InputField') "
     "f.onValueChanged:AddListener(note) f.onEndEdit:AddListener(function(t) note('end', t) end) "
     "f.text = '你好' f:ActivateInputField() f:DeactivateInputField() "
     "f.onValueChanged:RemoveAllListeners() f.onEndEdit:RemoveAllListeners() f.text = '' "
     "local bar = Engine.GameObject.Find('bar'):GetComponent('Scrollbar') bar.onValueChanged:AddListener(note) "
     "bar.value = 0.25 bar.onValueChanged:RemoveAllListeners() bar.value = 0 "
     "local v = Engine.GameObject.Find('view'):GetComponent('ScrollRect') "
     "v.onValueChanged:AddListener(function(p) note(p.x) end) "
     "v.horizontalNormalizedPosition = 0.5 v.onValueChanged:RemoveAllListeners() "
     "v.horizontalNormalizedPosition = 0 "
     "local t = Engine.GameObject.Find('toggle'):GetComponent('Toggle') "
     "t.onValueChanged:AddListener(function(on) note(tostring(on)) end) "
     "t.onValueChanged:Invoke(false) t.onValueChanged:RemoveAllListeners() "
     "assert(table.concat(got, '|') == '2.5|7|2|你好|end 你好|0.25|0.5|false', table.concat(got, '|'))"},
    {"a listener added while the list runs waits for the next invoke",
     "local b = Engine.GameObject.Find('button'):GetComponent('Button') local n = 0 "
     "b.onClick:AddListener(function() n = n + 1 b.onClick:AddListener(function() n = n + 10 end) end) "
     "b.onClick:Invoke() assert(n == 1, n) b.onClick:Invoke() assert(n == 12, n) b.onClick:RemoveAllListeners()"},
    {"a nil listener", "Engine.GameObject.Find('button'):GetComponent('Button').onClick:AddListener(nil)",
     "AddListener' (function expected, got nil)"},
    {"a wrong argument", "Engine.GameObject.Find('slider'):GetComponent('Slider').onValueChanged:Invoke('high')",
     "Invoke"},
};

// The cases leave lists and values as they found them because they run again in each mode on the
// same controls. In the nested case the first Invoke runs the outer listener alone, so n is 1. The
// second runs it again, making 2, and then the inner one added the first time, making 12; the
// inner one added just now waits.
TEST_F(EventListBindingsTest, ScriptsAddRemoveAndInvokeFromEveryPlace) {
  test::RunLuaCases(state, kCases, {test::LuaMode::Main, test::LuaMode::Coroutine});
  for (const auto& c : kCases) {
    // An empty error text marks a case that should succeed, and only those are repeated in a
    // routine. The text is dereferenced, so it may be empty but not null.
    if (*c.error != 0) continue;
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run("routine", c.code), "");
  }
}

TEST_F(EventListBindingsTest, AListOfADestroyedControlIsAScriptError) {
  // Kept in a global, so the script still holds the list after its control is gone.
  ASSERT_EQ(test::RunLua(state, "clicks = Engine.GameObject.Find('button'):GetComponent('Button').onClick"), "");
  // Destroyed at once, not at the end of a frame, so the next chunk already meets a dead control.
  // `button` must not be used from here on.
  DestroyImmediate(button->gameObject());
  // The error names the type of the control that owned the list, for adding and invoking alike.
  EXPECT_NE(test::RunLua(state, "clicks:AddListener(function() end)").find("destroyed Engine.Button"),
            std::string::npos);
  EXPECT_NE(test::RunLua(state, "clicks:Invoke()").find("destroyed Engine.Button"), std::string::npos);
}

}  // namespace
}  // namespace hestrel
