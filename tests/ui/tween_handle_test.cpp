/*
 * Drives tweens from Lua through the T table and checks the effect on world objects frame by
 * frame. Most tests repeat one script for each caller in test::kCallers, with Reset in between so
 * that no tween, default or callback record carries over. Callbacks report through the Lua
 * function mark, and Calls reads the record back as one line. The frame counts fit steps of 0.25 s
 * unless a test sets its own. Most tweens last slightly longer than the duration given, so one of
 * 0.5 s needs a third frame to finish.
 */
#include "ui/tween_handle.h"

#include <gtest/gtest.h>

#include "runtime/core/transform.h"
#include "runtime/media/renderer.h"
#include "ui_script_fixture.h"

namespace hestrel {
namespace {

class TweenHandleScript : public test::UiScriptTest {
 protected:
  void SetUp() override {
    UiScriptTest::SetUp();
    target = GameObject::Create("target")->transform();
  }
  // Fresh placement and no tweens, between callers.
  void Reset() {
    // Tweens are killed before the target is put back, so none of them can move it afterwards. The
    // frame step is not reset here; a test that changes it sets it again itself.
    Tweens::KillAll();
    Tweens::ResetDefaults();
    target->set_localPosition({});
    target->set_localScale(Vector3::one());
    target->set_localEulerAngles({});
    ASSERT_EQ(Run("calls = {} function mark(s) calls[#calls + 1] = s end"), "");
  }
  // Joins the marks with spaces in the order they were made. A failed call or an empty result
  // gives "?", which no expected text equals, while no marks at all give an empty string.
  std::string Calls() {
    auto out = state_->CallFunction("table.concat", std::vector<script::Value>{
                                                        script::Value(state_->GetTable("calls")), script::Value(" ")});
    return out && !out->empty() ? out->front().get<std::string>() : "?";
  }
  Transform* target = nullptr;
};

TEST_F(TweenHandleScript, ChainsAndCallbacksGiveTheHandleBack) {
  for (test::Caller caller : test::kCallers) {
    SCOPED_TRACE(test::Name(caller));
    Reset();
    // h is a global so that the later Run can still reach the handle. The second OnComplete
    // replaces the first, which is why 'first' is missing from the expected calls.
    ASSERT_EQ(RunAs(caller, R"lua(
      local t = find('target')
      h = T.LocalMoveTo(t, V(4, 0, 0), 1)
      assert(rawequal(h:Ease(1), h) and rawequal(h:Delay(0.5), h) and rawequal(h:Loop(2, 1), h))
      assert(rawequal(h:SetAutoKill(true), h) and rawequal(h:Play(), h))
      h:OnStart(function(x) mark(rawequal(x, h) and 'start' or 'other') end)
       :OnStepComplete(function(x) mark('step') end)
       :OnComplete(function(x) mark('first') end)
       :OnComplete(function(x) mark(rawequal(x, h) and 'complete' or 'other') end)
       :OnKill(function(x) mark('kill') end)
      check(false, h:IsComplete())
    )lua"), "");
    frames.Frames(3);  // the delay, then a quarter of the way
    EXPECT_NEAR(target->localPosition().x, 1, 1e-3f);
    // Seven frames are 1.75 s. Less the delay of 0.5 that is 1.25 s, a quarter into the second
    // pass, which runs from 4 back to 0 and so stands at 3. Four more frames pass the end of that
    // loop, back at the start.
    frames.Frames(4);  // back and forth: yoyo
    EXPECT_NEAR(target->localPosition().x, 3, 1e-3f);
    frames.Frames(4);
    EXPECT_EQ(target->localPosition(), Vector3(0, 0, 0));
    EXPECT_EQ(Calls(), "start step step complete kill");
    // The tween has been killed on completion, but its handle still answers: it counts as complete
    // and not playing, and neither Restart nor Goto moves the target.
    EXPECT_EQ(Run("check(true, h:IsComplete()) check(false, h:IsPlaying()) h:Restart():Goto(0.5, false)"), "")
        << "a dead tween ignores the calls";
    EXPECT_EQ(target->localPosition(), Vector3(0, 0, 0));
  }
}

TEST_F(TweenHandleScript, IntegerTweensReportEachNewValueOnce) {
  for (test::Caller caller : test::kCallers) {
    SCOPED_TRACE(test::Name(caller));
    Reset();
    // The second tween goes from 5 to 5 and has no new value to report, so its function must not
    // run; if it did, its error would show in the error count below. A nil target is accepted by
    // both To and NoneTo.
    ASSERT_EQ(RunAs(caller, R"lua(
      seen = {}
      T.To(find('target'), 0, 3, 1, function(v) seen[#seen + 1] = v end)
      T.To(nil, 5, 5, 1, function(v) error('called with ' .. v) end)
      T.NoneTo(nil, 0.5):OnComplete(function() mark('waited') end)
    )lua"), "");
    frames.Frames(6);
    // Frames may skip whole numbers, so the script checks only that the values rise strictly,
    // leave out the start value and end on 3.
    EXPECT_EQ(Run(R"lua(
      for i, v in ipairs(seen) do
        assert(v ~= 0, 'never the start value')
        if i > 1 then assert(v > seen[i - 1], 'each value once') end
      end
      check(3, seen[#seen])
    )lua"), "");
    EXPECT_EQ(Calls(), "waited");
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
  }
}

// Loop(3, 1): a sequence keeps the default (restart) type, a single tween
// goes back and forth. At 0.6 s, a tween of 0 -> 1 over 0.5 s shows 0.2
// restarting and 0.8 coming back.
TEST_F(TweenHandleScript, SequencesAndLoops) {
  frames.set_step(0.2);
  for (test::Caller caller : test::kCallers) {
    SCOPED_TRACE(test::Name(caller));
    Reset();
    // Both tweens move the same target, so the single one is paused until the sequence has been
    // measured and killed. Append on a single tween adds nothing and returns the handle, which
    // lets the chain go on to Loop.
    ASSERT_EQ(RunAs(caller, R"lua(
      local t = find('target')
      local s = T.Sequence()
      check(s, s:Append(T.LocalMoveTo(t, V(1, 0, 0), 0.5)))
      s:Loop(3, 1):OnStepComplete(function() mark('step') end)
      local single = T.LocalMoveTo(t, V(1, 0, 0), 0.5)
      single:Append(T.NoneTo(t, 1)):Loop(3, 1)
      single:Pause()
      singles = single
      seq = s
    )lua"), "");
    frames.Frames(3);
    EXPECT_NEAR(target->localPosition().x, 0.2f, 1e-3f) << "the sequence restarts";
    // The sequence left the target at 0.2; the single tween has to start from 0 for its 0.8 to
    // hold.
    target->set_localPosition({});
    EXPECT_EQ(Run("seq:Kill(false) singles:Play()"), "");
    frames.Frames(3);
    EXPECT_NEAR(target->localPosition().x, 0.8f, 1e-3f) << "the single tween comes back";
    // By 0.6 s the sequence has finished one loop of 0.5 s, hence one mark. The single tween has
    // no callback.
    EXPECT_EQ(Calls(), "step");
  }

  // Inserted children start together at 0, InsertTime and intervals place
  // the rest.
  Reset();
  frames.set_step(0.25);
  GameObject* other = GameObject::Create("other");
  // Both inserted tweens cover 0 to 0.5 s, the interval extends the sequence to 1 s, and
  // InsertTime puts the last move at 0.75 to 1 s. After two frames the first pair is done and the
  // other object has not moved; three more frames pass the end.
  ASSERT_EQ(Run(R"lua(
    local t, o = find('target'), find('other')
    local s = T.Sequence()
    s:Insert(T.LocalMoveTo(t, V(1, 0, 0), 0.5)):Insert(T.ScaleTo(t, V(2, 2, 2), 0.5))
    s:AppendInterval(0.5):InsertTime(0.75, T.LocalMoveTo(o, V(0, 4, 0), 0.25))
    s:OnComplete(function() mark('done') end)
  )lua"), "");
  frames.Frames(2);
  EXPECT_NEAR(target->localPosition().x, 1, 1e-3f);
  EXPECT_NEAR(target->localScale().x, 2, 1e-3f);
  EXPECT_EQ(other->transform()->localPosition(), Vector3());
  frames.Frames(3);
  EXPECT_NEAR(other->transform()->localPosition().y, 4, 1e-3f);
  EXPECT_EQ(Calls(), "done");
}

TEST_F(TweenHandleScript, FadesAndColoursOnGraphics) {
  Graphic* panel = target->gameObject()->AddComponent<Graphic>();
  GameObject* icon = GameObject::Create("icon");
  icon->transform()->SetParent(target);
  Graphic* icon_graphic = icon->AddComponent<Graphic>();
  GameObject* hidden = GameObject::Create("hidden");
  hidden->transform()->SetParent(target);
  Graphic* hidden_graphic = hidden->AddComponent<Graphic>();
  hidden->SetActive(false);
  GameObject::Create("bare");
  for (test::Caller caller : test::kCallers) {
    SCOPED_TRACE(test::Name(caller));
    Reset();
    // The colours and cross-fades of the previous caller are cleared, or the checks that no fade
    // has begun would see the old ones.
    for (Graphic* g : {panel, icon_graphic, hidden_graphic}) {
      g->color = Color::white();
      g->CrossFadeColor(Color::white(), 0, false, true);
    }
    ASSERT_EQ(RunAs(caller, R"lua(
      T.FadeToAll(find('target'), 128, 1):Delay(0.6)
      T.FadeTo(find('bare'), 0, 0.5):OnComplete(function() mark('bare faded') end)
    )lua"), "");
    EXPECT_FALSE(icon_graphic->crossFade().active) << "not at the call";
    // Two frames reach 0.5 s, short of the 0.6 s delay, and the third at 0.75 s passes it. The
    // cross-fades thus begin when the tween starts, not when it is created. The object without a
    // graphic still waits its 0.5 s and completes.
    frames.Frames(2);
    EXPECT_FALSE(icon_graphic->crossFade().active) << "not during the delay";
    frames.Frame();
    EXPECT_EQ(Calls(), "bare faded");
    for (Graphic* g : {panel, icon_graphic}) {
      EXPECT_TRUE(g->crossFade().active);
      EXPECT_NEAR(g->crossFade().target, 128 / 255.0f, 1e-6f);
      EXPECT_FLOAT_EQ(g->crossFade().duration, 1) << "the duration as given";
    }
    EXPECT_FALSE(hidden_graphic->crossFade().active) << "inactive descendants are left";
    frames.Frames(4);
    // The target's own colour is tweened, while descendants are only cross-faded, which leaves
    // their colour field alone. Script colours and alphas run from 0 to 255, so 128 becomes 128 /
    // 255.
    EXPECT_NEAR(panel->color.a, 128 / 255.0f, 1e-5f);
    EXPECT_EQ(icon_graphic->color.a, 1) << "only the target's own colour tweens";

    ASSERT_EQ(RunAs(caller, "T.ColorToAll(find('target'), Engine.Color(255, 128, 0, 255), 0.5)"), "");
    frames.Frames(3);
    EXPECT_EQ(panel->color, Color(1, 128 / 255.0f, 0, 1));
    EXPECT_EQ(icon_graphic->crossFade().targetColor, Color(1, 128 / 255.0f, 0, 1));
    EXPECT_TRUE(icon_graphic->crossFade().useRGB);
  }
}

// The renderer's own material takes the tween: the bundle's shared one, and
// every other renderer drawing with it, stay as they were.
TEST_F(TweenHandleScript, FadeParticleColorTweensTheRenderersOwnMaterial) {
  auto glow = std::make_shared<Material>("glow");
  glow->SetColor("_TintColor", Color(1, 1, 1, 1));
  auto* renderer = target->gameObject()->AddComponent<Renderer>();
  auto* other = GameObject::Create("other")->AddComponent<Renderer>();
  other->set_sharedMaterial(glow);
  GameObject::Create("bare")->AddComponent<Renderer>();
  for (test::Caller caller : test::kCallers) {
    SCOPED_TRACE(test::Name(caller));
    Reset();
    // Assigning the shared material again drops the tinted copy of the previous caller, so each
    // run starts from white.
    renderer->set_sharedMaterial(glow);
    ASSERT_EQ(RunAs(caller, R"lua(
      h = T.FadeParticleColor(find('target'), Engine.Color(255, 0, 0, 51), 1)
      T.FadeParticleColor(find('bare'), Engine.Color(0, 0, 0, 0), 0.5):OnComplete(function() mark('waited') end)
    )lua"), "");
    frames.Frames(2);
    Material* own = renderer->material();
    ASSERT_NE(own, glow.get());
    EXPECT_EQ(own->name(), "glow (Instance)");
    // Half way from white to (1, 0, 0, 51 / 255 = 0.2), green is 0.5 and alpha is 1 - 0.8 / 2 =
    // 0.6.
    const Color half = own->GetColor("_TintColor");
    EXPECT_NEAR(half.g, 0.5f, 1e-3f);
    EXPECT_NEAR(half.a, 0.6f, 1e-3f);
    EXPECT_EQ(own->color, Color::white()) << "only the named property";
    frames.Frames(3);
    EXPECT_EQ(own->GetColor("_TintColor"), Color(1, 0, 0, 51 / 255.0f));
    EXPECT_EQ(glow->GetColor("_TintColor"), Color::white()) << "the shared material is untouched";
    EXPECT_EQ(other->material()->GetColor("_TintColor"), Color::white());
    EXPECT_EQ(Calls(), "waited") << "no material: a wait of the padded length";
    EXPECT_EQ(Run("check(true, h:IsComplete())"), "");
  }

  // The material goes with its renderer: the tween is killed, nothing is
  // touched after (the sanitizer build sees a stale write).
  Reset();
  renderer->set_sharedMaterial(glow);
  ASSERT_EQ(Run("h = T.FadeParticleColor(find('target'), Engine.Color(0, 0, 0, 0), 1):OnKill(function() mark('killed') end)"),
            "");
  frames.Frame();
  // The tween is still running here. Its end must come through the kill callback, not through
  // completion, and no tween may remain.
  Destroy(target->gameObject());
  frames.Frames(3);
  EXPECT_EQ(Calls(), "killed");
  EXPECT_EQ(Tweens::Count(), 0u);
  // The old target is destroyed, so the member is pointed at a live object again.
  target = GameObject::Create("target")->transform();
}

TEST_F(TweenHandleScript, ZeroDurationsShakesAndPlaceholders) {
  for (test::Caller caller : test::kCallers) {
    SCOPED_TRACE(test::Name(caller));
    Reset();
    // A duration of 0 still passes through start, update and complete, all in the first frame.
    // ShakePosition takes its strength either as a number or as a vector.
    ASSERT_EQ(RunAs(caller, R"lua(
      local t = find('target')
      T.LocalMoveTo(t, V(2, 0, 0), 0):OnStart(function() mark('start') end)
        :OnUpdate(function() mark('update') end):OnComplete(function() mark('complete') end)
      shake = T.ShakePosition(t, 0.5, 1, 10, 90, false)
      shake3 = T.ShakePosition(t, 0.5, V(1, 0, 0), 10, 90, true)
      wait = T.NoneTo(t, 0.5)
    )lua"), "");
    frames.Frame();
    EXPECT_EQ(Calls(), "start update complete");
    // This second frame reaches exactly 0.5 s, enough for the shakes but not for the wait of the
    // same nominal length.
    frames.Frame();
    EXPECT_EQ(Run("check(true, shake:IsComplete()) check(true, shake3:IsComplete()) check(false, wait:IsComplete())"),
              "")
        << "shakes last exactly their duration; other tweens get the added time";
  }
}

TEST_F(TweenHandleScript, MovesThroughACamera) {
  auto* cam = GameObject::Create("cam")->AddComponent<Camera>();
  cam->gameObject()->set_tag("MainCamera");
  cam->transform()->set_position({0, 0, -10});
  for (test::Caller caller : test::kCallers) {
    SCOPED_TRACE(test::Name(caller));
    Reset();
    // The camera stands 10 in front of the z = 0 plane, so a screen point with z = 10 lands on
    // that plane. MoveTo takes such a point, MoveBy a distance in pixels; step is what 128 pixels
    // measure in the world at that depth.
    const Vector3 right_edge = cam->ScreenToWorldPoint({1280, 360, 10});
    const Vector3 step = cam->ScreenToWorldPoint({128, 0, 10}) - cam->ScreenToWorldPoint({0, 0, 10});
    ASSERT_EQ(RunAs(caller, R"lua(
      local cam = Engine.Camera.main
      T.MoveTo(find('target'), V(1280, 360, 10), 0.5, cam)
    )lua"), "");
    frames.Frames(3);
    EXPECT_EQ(target->position(), right_edge);
    // There is no Reset before this script, so the moves start from the right edge reached above.
    ASSERT_EQ(RunAs(caller, R"lua(
      local cam = Engine.GameObject.Find('cam'):GetComponent('Camera')
      assert(rawequal(cam, Engine.Camera.main), 'one userdata per camera')
      T.MoveBy(find('target'), V(128, 0, 0), 0.5, cam) T.MoveBy(find('target'), V(128, 0, 0), 0.5, cam)
    )lua"), "");
    frames.Frames(3);
    EXPECT_EQ(target->position(), right_edge + step * 2) << "blendable: both moves add up";
  }
}

TEST_F(TweenHandleScript, ScriptErrorsCreateNothing) {
  // An entry with a third text must fail with it; the last one has none and must run through.
  // T.Sequence() has made its sequence before Append rejects nil, so that one stays counted, while
  // the last entry kills its own tween.
  const std::vector<test::LuaCase> cases = {
      {"no camera", "T.MoveTo(find('target'), V(1, 1, 0), 1, nil)", "camera is null"},
      {"no camera for MoveBy", "T.MoveBy(find('target'), V(1, 1, 0), 1, nil)", "camera is null"},
      {"no target", "T.ScaleTo(nil, V(1, 1, 1), 1)", "target is null"},
      {"no renderer", "T.FadeParticleColor(find('target'), Engine.Color(1, 1, 1, 1), 1)", "renderer is null"},
      {"no target to fade", "T.FadeParticleColor(nil, Engine.Color(1, 1, 1, 1), 1)", "target is null"},
      {"no other handle", "T.Sequence():Append(nil)", "tween handle is null"},
      {"no constructor", "T.New()", "has no static member 'New'"},
      {"sequence members on a single tween do nothing",
       "local h = T.ScaleTo(find('target'), V(2, 2, 2), 1) check(h, h:AppendInterval(1)) h:Kill(false)"},
  };
  test::RunLuaCases(*state_, cases);
  EXPECT_EQ(Tweens::Count(), 1u) << "only the sequence of the fourth case";
}

TEST_F(TweenHandleScript, InitIgnoresTheTimeScaleAndRunsLate) {
  ASSERT_EQ(Run("T.Init() T.LocalMoveTo(find('target'), V(1, 0, 0), 0.5)"), "");
  EXPECT_TRUE(Tweens::defaults().ignore_time_scale);
  EXPECT_EQ(Tweens::defaults().update_type, UpdateType::Late);
  // With the time scale at 0, scaled time stands still, so reaching the end shows that the tween
  // runs on unscaled time. Init comes before LocalMoveTo because the new tween has to pick up the
  // changed defaults.
  world.time().time_scale = 0;
  frames.Frames(3);
  EXPECT_NEAR(target->localPosition().x, 1, 1e-4f);
}

}  // namespace
}  // namespace hestrel
