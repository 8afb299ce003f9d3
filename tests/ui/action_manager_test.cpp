/*
 * Drives the action manager from Lua, as scripts use it, and checks the effect on C++ objects. The
 * fixture creates an object "target" with a Graphic, binds the manager to the Lua global A and
 * defines count(), which adds to the global done. A test runs a script, advances the world with
 * frames.Frames and then compares transforms, colours and the counter. Platform, battery reader
 * and vibration state are static, so TearDown puts them back for the next test.
 */
#include "ui/action_manager.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/main.h"
#include "base/util.h"
#include "runtime/core/application.h"
#include "runtime/core/transform.h"
#include "runtime/media/animator.h"
#include "runtime/phone/android_native.h"
#include "runtime/phone/handheld.h"
#include "runtime/phone/xcode_sdk_manager.h"
#include "runtime/toolkit/selectable.h"
#include "ui_script_fixture.h"

namespace hestrel {
namespace {

// Run returns the script's error text, so "" means success. Tests that run their script again in a
// loop have to set done back to 0 themselves.
class ActionManagerScript : public test::UiScriptTest {
 protected:
  void SetUp() override {
    UiScriptTest::SetUp();
    target = GameObject::Create("target")->transform();
    graphic = target->gameObject()->AddComponent<Graphic>();
    ASSERT_EQ(Run("A = Hestrel.ActionManager.inst done = 0 function count() done = done + 1 end"), "");
  }
  void TearDown() override {
    // These settings outlive the fixture; left alone, the last platform and reader of the battery
    // test would reach later tests.
    Application::SetPlatform(RuntimePlatform::LinuxPlayer);
    AndroidNative::SetBatteryReader({});
    Handheld::ResetForTest();
    UiScriptTest::TearDown();
  }
  // A global number of the script.
  double Number(const char* name) {
    // rawget reads the table without metamethods, so an undefined name gives nil and ends as -999
    // instead of depending on a metatable.
    auto out = state_->CallFunction("rawget", std::vector<script::Value>{script::Value(state_->GetTable("_G")),
                                                                        script::Value(std::string(name))});
    return out && !out->empty() && out->front().is_number() ? out->front().number() : -999;
  }
  int Done() { return static_cast<int>(Number("done")); }
  Transform* target = nullptr;
  Graphic* graphic = nullptr;
};

TEST_F(ActionManagerScript, TweensCallTheirFunctionOnCompletion) {
  for (test::Caller caller : test::kCallers) {
    SCOPED_TRACE(test::Name(caller));
    // The tweens go first, so that none left from the previous caller moves the transform after it
    // is set back.
    Tweens::KillAll();
    target->set_localPosition({});
    target->set_localEulerAngles({});
    target->set_localScale(Vector3::one());
    ASSERT_EQ(Run("done = 0"), "");
    // Three calls lead to count: the move, the scaling and the second turn, which starts from the
    // first one's completion. Moving nil and pausing nil must pass without an error, and the
    // scaling with a nil function must finish quietly.
    ASSERT_EQ(RunAs(caller, R"lua(
      local t = find('target')
      A:MoveTo(t, V(1, 2, 0), 0.5, count)
      A:ScaleTo(t, V(3, 3, 3), 0.5, count)
      A:RotateTo(t, V(0, 0, 90), 0.25, function() A:RotateTo(t, V(0, 0, 90), 0.25, count) end)
      A:MoveTo(nil, V(1, 2, 0), 0.5, count)
      A:Pause(nil)
      A:ScaleTo(t, V(3, 3, 3), 0.5, nil)
    )lua"), "");
    frames.Frames(3);
    EXPECT_EQ(target->localPosition(), Vector3(1, 2, 0)) << "the duration as given";
    EXPECT_EQ(target->localScale(), Vector3(3, 3, 3));
    // Each turn adds to the rotation it finds, 90 + 90 = 180; a turn to an absolute angle would
    // end at 90.
    EXPECT_TRUE(target->localRotation() == Quaternion::Euler(0, 0, 180)) << "two relative turns";
    EXPECT_EQ(Done(), 3) << "not for the missing transform";
  }
}

// The opacity is not divided by 255.
TEST_F(ActionManagerScript, FadeToTakesTheOpacityAsGiven) {
  GameObject::Create("bare");
  for (auto [opacity, alpha] : std::vector<std::pair<int, float>>{{1, 1}, {0, 0}, {255, 255}, {128, 128}}) {
    // 0.5 is none of the wanted values, so a fade that did nothing would fail in each case.
    graphic->color.a = 0.5f;
    // The second fade passes count as well; a total of 1 therefore shows that "bare" got neither a
    // fade nor a completion.
    ASSERT_EQ(Run("done = 0 A:FadeTo(find('target'), " + std::to_string(opacity) + ", 0.5, count) "
                  "A:FadeTo(find('bare'), 1, 0.5, count)"),
              "");
    frames.Frames(2);
    EXPECT_EQ(graphic->color.a, alpha) << opacity;
    EXPECT_EQ(Done(), 1) << "nothing for an object without a graphic";
  }
}

TEST_F(ActionManagerScript, PauseStopsTheTransformsTweensOnly) {
  Transform* other = GameObject::Create("other")->transform();
  ASSERT_EQ(Run("A:MoveTo(find('target'), V(4, 0, 0), 1, count) A:MoveTo(find('other'), V(4, 0, 0), 1, count) "
                "A:Pause(find('target'))"),
            "");
  frames.Frames(4);
  // The paused tween has not moved its transform, and its function has not run: the count of 1
  // below belongs to the other object.
  EXPECT_EQ(target->localPosition(), Vector3());
  EXPECT_EQ(other->localPosition(), Vector3(4, 0, 0));
  EXPECT_EQ(Done(), 1);
}

TEST_F(ActionManagerScript, UIFadeOutFadesTheBranchInAfterCallingBack) {
  // A static switch, set back to true at the end of the test.
  Util::hasLog = false;
  GameObject* main = GameObject::Create("Main");
  main->AddComponent<Main>();
  // The script says 'Panel/Branch' without naming Main, so the path is looked up beneath the
  // object that carries the Main component.
  GameObject* panel = GameObject::Create("Panel");
  panel->transform()->SetParent(main->transform());
  GameObject* branch = GameObject::Create("Branch");
  branch->transform()->SetParent(panel->transform());
  Graphic* g = branch->AddComponent<Graphic>();
  GameObject* anim = GameObject::Create("Anim");
  anim->transform()->SetParent(branch->transform());
  anim->AddComponent<Animator>();

  // The cases share one Lua state, and the last relies on it: it reads the order table left by the
  // case before, which failed. The third text of a case is what its error must contain.
  const std::vector<test::LuaCase> cases = {
      {"called first, then the branch fades in",
       "order = {} A:UIFadeOut('Panel/Branch', 1, function() order[#order + 1] = 'fn' end) check(1, #order)"},
      {"a missing branch fails after the call",
       "order = {} A:UIFadeOut('Panel/None', 1, function() order[#order + 1] = 'fn' end)", "Panel/None"},
      {"... which did run", "check(1, #order)"},
  };
  test::RunLuaCases(*state_, cases);
  // No frame has run yet, so the call itself must have set the opacity to 0 and switched off the
  // Animator's object.
  EXPECT_EQ(g->canvasAlpha(), 0) << "at once";
  EXPECT_FALSE(anim->activeSelf());
  EXPECT_EQ(g->crossFade().target, 1.5f);
  EXPECT_TRUE(g->crossFade().ignoreTimeScale);
  // With a time scale of 0 scaled time stands still, so a fade that goes on must be using unscaled
  // time. 0.75 is half way to the target of 1.5.
  world.time().time_scale = 0;
  frames.Frames(2);
  EXPECT_NEAR(g->canvasAlpha(), 0.75f, 1e-5f) << "on unscaled time";
  Main::ResetForTest();
  Util::hasLog = true;
}

// The image as scripts get it: the client's own `Engine.Image` class, its
// colour readable after the call.
TEST_F(ActionManagerScript, SetAlphaTakesTheImageScriptsFind) {
  auto* image = GameObject::Create("image")->AddComponent<Image>();
  for (test::Caller caller : test::kCallers) {
    SCOPED_TRACE(test::Name(caller));
    // Back to white, so that each caller has to set the colour itself.
    image->color = Color::white();
    ASSERT_EQ(RunAs(caller, R"lua(
      local img = Engine.GameObject.Find('image'):GetComponent('Image')
      A:SetAlpha(img, 0.25, 0.5, 0.75, 0.5)
      check(0.5, img.color.a)
    )lua"), "");
    // Quarters and halves are exact in binary floating point, so comparing for equality is sound.
    EXPECT_EQ(image->color, Color(0.25f, 0.5f, 0.75f, 0.5f));
  }
}

TEST_F(ActionManagerScript, BatteryByPlatformAndTheSmallSwitches) {
  struct Case {
    RuntimePlatform platform;
    std::function<int()> reader;
    float want;
  };
  GameObject::Create("ios")->AddComponent<XcodeSDKManager>();
  // On Android the reader's number is divided by 100: 42 gives 0.42, and a reader that throws
  // counts as -1 and gives -0.01. The other two platforms have no reader here and report 1.
  const std::vector<Case> cases = {
      {RuntimePlatform::LinuxEditor, nullptr, 1},
      {RuntimePlatform::Android, [] { return 42; }, 0.42f},
      {RuntimePlatform::Android, []() -> int { throw std::runtime_error("no plugin"); }, -0.01f},
      {RuntimePlatform::IPhonePlayer, nullptr, 1},
  };
  for (const Case& c : cases) {
    Application::SetPlatform(c.platform);
    AndroidNative::SetBatteryReader(c.reader);
    ASSERT_EQ(Run("battery = A:GetBattery()"), "");
    // The tolerance is needed because 0.42 as a float and as a double differ slightly.
    EXPECT_NEAR(Number("battery"), c.want, 1e-6) << static_cast<int>(c.platform);
  }

  auto* image = GameObject::Create("image")->AddComponent<Image>();
  auto* button = GameObject::Create("button")->AddComponent<Button>();
  // The order matters little except for the last case, which puts the old instance back. The alpha
  // of 2 must be kept, not cut to 1, and the later call with a nil image must leave the colour
  // alone.
  const std::vector<test::LuaCase> cases2 = {
      {"colour as given", "A:SetAlpha(Engine.GameObject.Find('image'):GetComponent('Image'), 0.1, 0.2, 0.3, 2)"},
      {"no image", "A:SetAlpha(nil, 1, 1, 1, 1)", "image is null"},
      {"vibration", "A:PlayShakeEff()"},
      {"button switches", "A:SetBtnEnable(find('button'), false) A:SetBtnCompEnable(find('button'), false)"},
      {"no button, no transform: nothing", "A:SetBtnEnable(find('image'), false) A:SetBtnCompEnable(nil, false)"},
      {"a new instance can be set", "local old = A Hestrel.ActionManager.inst = Hestrel.ActionManager.New() "
                                    "assert(Hestrel.ActionManager.inst ~= old) Hestrel.ActionManager.inst = old"},
  };
  test::RunLuaCases(*state_, cases2);
  EXPECT_EQ(image->color, Color(0.1f, 0.2f, 0.3f, 2));
  EXPECT_EQ(Handheld::vibrate_count(), 1);
  // SetBtnEnable switches interactable, SetBtnCompEnable the component itself, so both are checked
  // on the one button.
  EXPECT_FALSE(button->interactable());
  EXPECT_FALSE(button->enabled());
}

}  // namespace
}  // namespace hestrel
