// The manual binder's members, tried as a script author would: every case
// runs from the main chunk, from a plain coroutine and from a routine, on a
// fresh panel each time.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/assets/asset_bundle.h"
#include "runtime/assets/asset_kinds.h"
#include "runtime/assets/component_factory.h"
#include "runtime/assets/texture.h"
#include "runtime/core/game_object.h"
#include "runtime/core/transform.h"
#include "runtime/script/script_routines.h"
#include "runtime/toolkit/event_system.h"
#include "runtime/toolkit/graphic.h"
#include "runtime/toolkit/image.h"
#include "runtime/toolkit/input_field.h"
#include "runtime/toolkit/pointer_event_listener.h"
#include "runtime/toolkit/rect_transform.h"
#include "runtime/toolkit/selectable.h"
#include "runtime/toolkit/text.h"
#include "script_host/exported_classes.h"
#include "script_host/host_fixture.h"
#include "script_host/lua_callback.h"
#include "script_host/manual_wrap.h"
#include "support/script_callers.h"
#include "script_host/trampoline_cases.h"
#include "support/script_test.h"
#include "support/world_fixture.h"

namespace hestrel::test {
namespace {

class RoutineHost : public Behaviour {};

// What the cases reach besides the binder: pointer events sent to an
// object, the callback component called, a loaded material.
void RegisterProbes(script::TypeRegistry& reg) {
  reg.Class<PointerEventData>("Hestrel.PointerEventData").Field("clickCount", &PointerEventData::clickCount);
  reg.Static("Probe")
      .StaticMethod("Send",
                    [](Transform* t, int kind) {
                      PointerEventData data;
                      data.clickCount = kind;
                      ExecuteEvents::Execute(t->gameObject(), data, static_cast<ExecuteEvents::Kind>(kind));
                    })
      .StaticMethod("Callback",
                    [](Transform* t, const std::string& state) {
                      if (auto* c = t->GetComponent<LuaCallback>()) c->Call(state);
                    })
      .StaticMethod("Material", [] {
        auto m = std::make_shared<Material>("glass");
        return static_cast<Material*>(AssetStore::Keep(m));
      })
      .StaticMethod("Texture", [](int w, int h) {
        auto t = std::make_shared<Texture2D>(w, h);
        return static_cast<Texture2D*>(AssetStore::Keep(t));
      })
      .StaticMethod("Listeners", [](Transform* t) {
        return static_cast<double>(t->gameObject()->GetComponents<BaseEventListener>().size() +
                                   t->gameObject()->GetComponents<PointerEventListener>().size());
      });
}

class ManualWrapTest : public WorldTest {
 protected:
  void SetUp() override {
    AddClassRegistration(RegisterProbes);
    ComponentFactory::Register("Graphic", [](GameObject& go, const nlohmann::json&) { go.AddComponent<Graphic>(); });
    ManualWrap::textureLoader() = [this](std::string_view bundle, std::string_view name) -> std::shared_ptr<Texture2D> {
      loads.push_back(std::string(bundle) + "/" + std::string(name));
      if (name != "coin") return nullptr;
      auto t = std::make_shared<Texture2D>(64, 32);
      AssetStore::Keep(t);
      return t;
    };
    state = std::make_unique<script::ScriptState>();
    BindExportedClasses(*state);
    ManualWrap::Register(*state);
    host = GameObject::Create("host")->AddComponent<RoutineHost>();
    routines = std::make_unique<script::ScriptRoutines>(*state, host);
    ASSERT_EQ(Run(kLuaCheck), "");
  }
  void TearDown() override {
    routines.reset();
    state.reset();
    ManualWrap::lua = nullptr;
    ManualWrap::textureLoader() = nullptr;
    AssetStore::Reset();
  }

  // A panel (rect transform) with a label, an input field, an image, a
  // button, a bare child and a nested one; `P` in the scripts.
  void BuildPanel() {
    if (panel) DestroyImmediate(panel);
    panel = GameObject::Create("Panel");
    auto* rect = panel->AddComponent<RectTransform>();
    rect->set_sizeDelta({100, 40});
    auto child = [&](const char* name) {
      auto* go = GameObject::Create(name);
      go->transform()->SetParent(panel->transform(), false);
      return go;
    };
    child("Title")->AddComponent<Text>()->set_text("hello");
    child("Name")->AddComponent<InputField>()->set_text("typed");
    child("Icon")->AddComponent<Image>();
    child("Btn")->AddComponent<Button>();
    child("Bare");
    auto* box = child("Box");
    auto* inner = GameObject::Create("Inner");
    inner->transform()->SetParent(box->transform(), false);
    panel->transform()->set_localPosition({1, 2, 3});
    ASSERT_EQ(Run("P = Engine.GameObject.Find('Panel').transform function C(path) return P:Find(path) end"), "");
  }

  std::string Run(const std::string& code) { return RunLua(*state, code); }

  std::string RunAs(Caller caller, const std::string& chunk) { return test::RunAs(*state, caller, chunk); }

  std::unique_ptr<script::ScriptState> state;
  std::unique_ptr<script::ScriptRoutines> routines;
  RoutineHost* host = nullptr;
  GameObject* panel = nullptr;
  std::vector<std::string> loads;
  LogCapture log;
};

// Receiver, arguments, expected effect.
const TrampolineCase kMembers[] = {
    {"SetLocalEulerAngles", "P:SetLocalEulerAngles(0, 90, 0) check(90, math.floor(P.localEulerAngles.y + 0.5))"},
    {"SetEulerAngles", "P:SetEulerAngles(0, 0, 45) check(45, math.floor(P.eulerAngles.z + 0.5))"},
    {"SetLocalPosition takes the last three", "P:SetLocalPosition('x', 4, 5, 6) check('4 5 6', P.x .. ' ' .. P.y .. ' ' .. P.z)"},
    {"SetPosition", "P:SetPosition(7, 8, 9) check(7, P.position.x) check(9, P.position.z)"},
    {"SetLocalScale", "P:SetLocalScale(2, 3, 4) check(3, P.localScale.y)"},
    {"SetActive with a path turns the descendant off",
     "P:SetActive('Box/Inner', false) check(false, C('Box/Inner').gameObject.activeSelf) check(true, P.gameObject.activeSelf)"},
    {"SetActive alone turns the object itself off", "P:SetActive(false) check(false, P.gameObject.activeSelf)"},
    {"AddComponent gives the one there", "local t = P:AddComponent('Title', 'Text') check(C('Title'):SubGet('Text'), t)"},
    {"AddComponent by class table", "check(C('Title'):SubGet('Text'), P:AddComponent('Title', Engine.Text))"},
    {"AddComponent adds a missing one", "P:AddComponent('Bare', 'Graphic') check(true, C('Bare'):SubGet('Graphic') ~= nil)"},
    {"FindChild", "check(C('Box/Inner'), P:FindChild('Box/Inner')) check(C('Box/Inner'), P:FindChild('Box', 'Inner'))"},
    {"FindChild misses give nil", "check(nil, P:FindChild('Nope'))"},
    {"SubGet", "check(nil, P:SubGet('Bare', 'Text')) check('hello', P:SubGet('Title', 'Text').text)"},
    {"Hide with a path", "P:Hide('Box') check(false, C('Box').gameObject.activeSelf) check(true, P.gameObject.activeSelf)"},
    {"Hide without arguments", "P:Hide() check(false, P.gameObject.activeSelf)"},
    {"Show", "C('Box'):Hide() P:Show('Box') check(true, C('Box').gameObject.activeSelf)"},
    {"SetText on a label gives back \"\"", "check('', P:SetText('Title', 'hi')) check('hi', C('Title').text)"},
    {"SetText on an input field", "P:SetText('Name', 'neo') check('neo', C('Name').text)"},
    {"SetImage by name", "P:SetImage('Icon', 'coin') local s = C('Icon'):SubGet('Image').sprite check(64, s.rect.width) check(16, s.pivot.y)"},
    {"SetImage with a texture", "P:SetImage('Icon', Probe.Texture(8, 4)) check(8, C('Icon'):SubGet('Image').sprite.rect.width)"},
    {"SetImage of an unknown name", "P:SetImage('Icon', 'nope')", "(Engine.Transform.SetImage)"},
    {"text on a bare object is \"\"", "check('', C('Bare').text)"},
    {"text reads a label, then an input field", "check('hello', C('Title').text) check('typed', C('Name').text)"},
    {"text writes", "C('Title').text = 'new' check('new', C('Title'):SubGet('Text').text)"},
    {"interactable", "local b = C('Btn') check(true, b.interactable) b.interactable = false check(false, b:SubGet('Button').interactable)"},
    {"interactable without a selectable", "local v = C('Bare').interactable check(nil, v)", "(Engine.Transform.interactable)"},
    {"enabled", "local b = C('Btn') b.enabled = false check(false, b:SubGet('Button').enabled) check(false, b.enabled)"},
    {"writing x keeps y and z", "P.x = 10 check(10, P.localPosition.x) check(2, P.localPosition.y) check(3, P.localPosition.z)"},
    {"writing y and z", "P.y = 20 P.z = 30 check('1 20 30', P.x .. ' ' .. P.y .. ' ' .. P.z)"},
    {"width and height", "P.width = 50 check(50, P.width) check(40, P.height) P.height = 10 check(50, P.sizeDelta.x)"},
    {"size", "check(100, P.size.x) P.size = Engine.Vector2(3, 4) check(4, P.sizeDelta.y)"},
    {"rect", "check(100, P.rect.width) check(40, P.rect.height)"},
    {"rect is read-only", "P.rect = nil", "", "is read-only"},
    {"width of a plain transform fails", "local w = C('Bare').width", "(Engine.Transform.width)"},
    {"SetBtnEnable", "local b = C('Btn'):SubGet('Button') b:SetBtnEnable(false) check(false, b.interactable)"},
    {"Component SetActive, Hide, Show, activeSelf",
     "local t = C('Title'):SubGet('Text') t:SetActive(false) check(false, t.activeSelf) t:Show() check(true, t.activeSelf) "
     "t:Hide() check(false, C('Title').gameObject.activeSelf)"},
    {"onClick reaches the function with the transform",
     "local seen C('Btn').onClick = function(t, e) seen = t.gameObject.name .. e.clickCount end "
     "Probe.Send(C('Btn'), 4) check('Btn4', seen)"},
    {"each hook answers its own event",
     "local got = {} local t = C('Bare') "
     "for _, h in ipairs({'onDown', 'onUp', 'onExit', 'onBeginDrag', 'onDrag', 'onEndDrag'}) do "
     "  t[h] = function(_, e) got[#got + 1] = h .. e.clickCount end end "
     "for _, k in ipairs({2, 3, 1, 6, 7, 8}) do Probe.Send(t, k) end "
     "check('onDown2 onUp3 onExit1 onBeginDrag6 onDrag7 onEndDrag8', table.concat(got, ' '))"},
    {"onMove true clears the move handler",
     "local n = 0 local t = C('Bare') t.onMove = function() n = n + 1 end Probe.Send(t, 7) t.onMove = true Probe.Send(t, 7) check(1, n)"},
    {"nil silences a hook and keeps its component",
     "local n = 0 local t = C('Bare') t.onClick = function() n = n + 1 end t.onClick = nil Probe.Send(t, 4) "
     "check(0, n) check(2, Probe.Listeners(t))"},
    {"a hook takes only a function", "C('Bare').onClick = 3", "(Engine.Component.onClick)"},
    {"color", "local t = C('Title') check(1, t.color.r) t.color = Engine.Color(0.5, 0, 0, 1) "
              "check(0.5, t:SubGet('Text').color.r) check(0.5, t.color.r)"},
    {"material", "local t = C('Icon') check(nil, t.material) local m = Probe.Material() "
                 "t.material = m check(m, t.material) check(m, t:SubGet('Image').material) t.material = nil check(nil, t.material)"},
    {"color without a graphic", "C('Bare').color = Engine.Color(0, 0, 0, 1)", "(Engine.Component.color)"},
    {"members through their class table: a trampoline, a direct entry, one inherited",
     "Engine.Transform.SetActive(P, 'Box', false) check(false, C('Box').gameObject.activeSelf) "
     "check(C('Box'), Engine.Transform.GetChild(P, 5)) check(C('Box'), Engine.RectTransform.Find(P, 'Box'))"},
    {"a failing member returns nothing and the script goes on",
     "check(0, select('#', P:SetActive('Nope', false))) after = true", "(Engine.Transform.SetActive)"},
};

TEST_F(ManualWrapTest, EveryMemberFromEveryCaller) {
  for (const TrampolineCase& c : kMembers) {
    for (Caller caller : kCallers) {
      BuildPanel();
      log.Clear();
      ExpectOutcome(c, caller, RunAs(caller, c.code), log);
    }
  }
}

TEST_F(ManualWrapTest, OnMoveFalseRemovesTheListenerWithAllItsHandlers) {
  for (Caller caller : kCallers) {
    BuildPanel();
    ASSERT_EQ(RunAs(caller, "n = 0 local t = C('Bare') t.onClick = function() n = n + 1 end t.onMove = function() end "
                            "check(3, Probe.Listeners(t)) t.onMove = false"),
              "")
        << Name(caller);
    frames.Frame();  // destroyed at the end of the frame, as every Destroy
    EXPECT_EQ(Run("Probe.Send(C('Bare'), 4) check(0, n) check(0, Probe.Listeners(C('Bare')))"), "") << Name(caller);
  }
}

TEST_F(ManualWrapTest, CallbackBecomesTheFuncOfTheLuaCallback) {
  BuildPanel();
  panel->transform()->Find("Bare")->gameObject()->AddComponent<LuaCallback>();
  for (Caller caller : kCallers) {
    EXPECT_EQ(RunAs(caller, "got = nil C('Bare').callback = function(t, s) got = t.gameObject.name .. ':' .. s end "
                            "Probe.Callback(C('Bare'), 'done') check('Bare:done', got)"),
              "")
        << Name(caller);
  }
  // Without the component the member fails and logs.
  log.Clear();
  EXPECT_EQ(Run("C('Title').callback = function() end"), "");
  ASSERT_EQ(Messages(log, "[Log]").size(), 1u);
  EXPECT_TRUE(Messages(log, "[Log]")[0].ends_with("(Engine.Component.callback)"));
}

TEST_F(ManualWrapTest, TheFailureLineIsTheBadArgumentTextWithClassAndMember) {
  BuildPanel();
  log.Clear();
  EXPECT_EQ(Run("P.x = 'far'"), "");
  const auto lines = Messages(log, "[Log]");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("number expected, got string"), std::string::npos) << lines[0];
  EXPECT_TRUE(lines[0].ends_with("(Engine.Transform.x)")) << lines[0];
  EXPECT_EQ(loads, std::vector<std::string>{});
}

TEST_F(ManualWrapTest, SetImageLoadsByNameFromTheImageBundle) {
  BuildPanel();
  EXPECT_EQ(Run("P:SetImage('Icon', 'coin') P:SetImage('Icon', '')"), "");
  EXPECT_EQ(loads, std::vector<std::string>{"image/coin"});
  auto* image = panel->transform()->Find("Icon")->GetComponent<Image>();
  ASSERT_NE(image->sprite(), nullptr);
  EXPECT_EQ(image->sprite()->normalizedPivot(), Vector2(0.5f, 0.5f));
  EXPECT_EQ(image->sprite()->rect(), Rect(0, 0, 64, 32));
}

TEST_F(ManualWrapTest, ANewInterpreterGetsTheSameFiftyTrampolines) {
  const std::size_t made = TryCatch::list().size();
  for (int i = 0; i < 3; ++i) {
    routines.reset();
    state = std::make_unique<script::ScriptState>();
    BindExportedClasses(*state);
    ManualWrap::Register(*state);
  }
  EXPECT_EQ(TryCatch::list().size(), made);
  BuildPanel();
  ASSERT_EQ(Run(kLuaCheck), "");
  EXPECT_EQ(Run("P:Hide() check(false, P.gameObject.activeSelf)"), "");
  // 32 on the transform, 1 on the button, 17 on the component.
  std::map<std::string, int> perClass;
  for (const auto& entry : TryCatch::list()) ++perClass[entry->type];
  EXPECT_EQ(perClass["Engine.Transform"], 32);
  EXPECT_EQ(perClass["Engine.Button"], 1);
  EXPECT_EQ(perClass["Engine.Component"], 17);
}

}  // namespace
}  // namespace hestrel::test
