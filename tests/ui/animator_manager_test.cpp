/*
 * Plays effects and animators from an in-memory bundle through Lua and checks when they complete
 * and what is left of them. PlayEffect and its variants create an object, register it under bundle
 * name plus template name and, given a completion function, watch it until it ends, then call the
 * function and destroy it. Animators are kept and used again instead, completing through a clip
 * event or by polling the play position. Time moves only when a test steps frames of 0.1 s, so
 * completion is checked to the exact frame.
 */
#include "ui/animator_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/resource_manager.h"
#include "app/template_components.h"
#include "runtime/assets/asset_bundle.h"
#include "runtime/media/animator.h"
#include "runtime/media/particle_system.h"
#include "runtime/toolkit/canvas.h"
#include "support/bundle_maker.h"
#include "ui/screen_adaptation.h"
#include "ui_script_fixture.h"

namespace hestrel {
namespace {

// Effect and animator templates, as a content bundle carries them.
const test::BundleEntries kTemplates = {
    // Plays once: emits 0.2 s, its last particles live 0.1 s more.
    {"once.prefab", R"({"name": "once", "children": [
        {"name": "Spark", "components": [{"type": "ParticleSystem", "duration": 0.2, "startLifetime": 0.1}]},
        {"name": "Dust", "active": false,
         "components": [{"type": "ParticleSystem", "duration": 0.1, "startLifetime": 0.1, "playOnAwake": false}]}]})"},
    {"bare.prefab", R"({"name": "bare"})"},
    {"looping.prefab", R"({"name": "looping", "components": [
        {"type": "ParticleSystem", "duration": 0.2, "startLifetime": 0.1},
        {"type": "CanvasGroup", "alpha": 0.5, "blocksRaycasts": true}],
        "children": [{"name": "Glow", "components": [{"type": "ParticleSystem", "loop": true}]}]})"},
    // Its clip calls OnComplete at its end and HandleEvent half way.
    {"panel.prefab", R"({"name": "panel", "components": [
        {"type": "CanvasGroup"},
        {"type": "Animator", "states": [{"name": "panel", "length": 0.5,
          "events": [{"time": 0.25, "function": "HandleEvent", "string": "half"},
                     {"time": 0.5, "function": "OnComplete"}]}]},
        {"type": "AnimatorComplete"}, {"type": "Elf_AnimatorEventHandle"}]})"},
    // No AnimatorComplete and no canvas group.
    {"plain.prefab", R"({"name": "plain", "components": [
        {"type": "Animator", "states": [{"name": "Idle", "length": 2, "loop": true}, {"name": "plain", "length": 0.5}]}]})"},
    {"still.prefab", R"({"name": "still"})"},
};

// Each test starts with a new manager and the bundle "fx". The script functions start and done
// record the objects they are given, which lets tests check both how often they ran and with what.
class AnimatorManagerScript : public test::UiScriptTest {
 protected:
  void SetUp() override {
    UiScriptTest::SetUp();
    // A step of 0.1 s turns durations into frame counts: a clip of 0.5 s ends in frame 5.
    frames.set_step(0.1);
    // The templates name their components by text, so the types are registered before anything is
    // built from them.
    RegisterTemplateComponents();
    RegisterAnimatorTemplateComponents();
    ResourceManager::AddBundle("fx", AssetBundle::LoadFromMemory(test::MakeBundle(kTemplates)), false);
    // Replaced before the script below stores it in M; in the other order the script would keep
    // talking to the old manager.
    AnimatorManager::inst = std::make_shared<AnimatorManager>();
    // completed_at counts frames from the last reset() and is overwritten by each completion, so
    // it tells the time of the latest one. A test that measures must call reset() right before the
    // play.
    ASSERT_EQ(Run(R"lua(
      M = Hestrel.AnimatorManager.inst
      -- What each function was called with, and when (frames after the call).
      function reset() t0 = Engine.Time.frameCount started = {} completed = {} end
      function start(o) started[#started + 1] = o end
      function done(o) completed[#completed + 1] = o completed_at = Engine.Time.frameCount - t0 end
      reset()
    )lua"),
              "");
  }
  void TearDown() override {
    // A new manager drops this test's registries, so effects and animators do not carry over to
    // the next test.
    AnimatorManager::inst = std::make_shared<AnimatorManager>();
    UiScriptTest::TearDown();
    ResourceManager::ResetForTest();
    AssetStore::Reset();
  }
  // Compiles "return <expr>" and runs it under pcall, whose first result is the success flag and
  // whose second is the value. A compile or run error leaves a message there instead of a number
  // and gives -999.
  double Number(const std::string& expr) {
    auto out = state_->CallFunction("loadstring", std::vector<script::Value>{script::Value("return " + expr)});
    if (!out || out->empty()) return -999;
    auto v = state_->CallFunction("pcall", *out);
    return v && v->size() > 1 && (*v)[1].is_number() ? (*v)[1].number() : -999;
  }
  // The frame after the call at which the completion function ran, or 0.
  int CompletedAt() { return Number("#completed") > 0 ? static_cast<int>(Number("completed_at")) : 0; }
  static GameObject* Find(const char* name) { return GameObject::Find(name); }
  int Instances(const std::string& name) {
    // The handle is asked first, so a destroyed object still in the list is not counted and its
    // name is not read.
    int n = 0;
    for (GameObject* go : world.objects())
      if (Handle<GameObject>(go).alive() && go->name() == name) ++n;
    return n;
  }
};

// Stepping frames one by one: the frame (after the call) at which `done` first ran.
#define STEP_UNTIL_DONE(limit)                    \
  [&] {                                           \
    for (int f = 1; f <= (limit); ++f) {          \
      frames.Frame();                             \
      if (CompletedAt()) return CompletedAt();    \
    }                                             \
    return 0;                                     \
  }()

TEST_F(AnimatorManagerScript, PlayEffectFinishesByTheParticleRule) {
  struct Case {
    const char* name;
    int done_at;  // frames after the call
  };
  // Activated in frame 1; checked from frame 3 on, every second frame; a
  // looping system ends it 3 s (30 frames) after activation.
  const std::vector<Case> cases = {
      {"once", 5},  // stopped after frame 4 (0.3 s of play), seen at the check of frame 5
      {"bare", 3},  // no particles: the first check
      {"looping", 31},
  };
  for (test::Caller caller : test::kCallers) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(test::Name(caller)) + " " + c.name);
      // Done for each case, because the expected frames are counted from here.
      ASSERT_EQ(Run("reset()"), "");
      // The registry key is the bundle name followed directly by the template name, as in
      // "fxonce".
      const std::string key = std::string("fx") + c.name;
      // The start function has run by the time the call returns, with the object still inactive
      // and without a parent.
      ASSERT_EQ(RunAs(caller, std::string("local t = M:PlayEffect('fx', '") + c.name + "', start, done) "
                                  "check(t, started[1].transform) check(false, started[1].activeSelf) "
                                  "check('" + c.name + "', t.gameObject.name) check(nil, t.parent)"),
                "");
      // Find passes over inactive objects, so null here means not yet active, not missing.
      GameObject* root = Find(c.name);
      EXPECT_EQ(root, nullptr) << "inactive until its first frame";
      frames.Frame();
      root = Find(c.name);
      ASSERT_NE(root, nullptr);
      auto* group = root->GetComponent<CanvasGroup>();
      ASSERT_NE(group, nullptr);
      // Only the looping template brings its own CanvasGroup, with blocksRaycasts true. The other
      // two are given one, and it must not block.
      EXPECT_EQ(group->blocksRaycasts, std::string(c.name) == "looping") << "a group of its own is left as it is";
      EXPECT_TRUE(AnimatorManager::inst->IsEffectActive(key));
      // The object is destroyed on completion, so a handle is kept; root itself must not be used
      // after that.
      Handle<GameObject> h(root);
      // The macro returns the frame since reset(), not its own loop count, so the frame stepped
      // above is included: for "once", 1 + 4 = 5.
      EXPECT_EQ(STEP_UNTIL_DONE(40), c.done_at);
      EXPECT_EQ(Number("#completed"), 1);
      EXPECT_EQ(Run("check(started[1], completed[1])"), "") << "the root, once";
      EXPECT_FALSE(h.alive()) << "destroyed";
      EXPECT_FALSE(AnimatorManager::inst->IsEffectActive(key));
      EXPECT_EQ(AnimatorManager::inst->playingEffects().count(key), 0u);
    }
  }
}

TEST_F(AnimatorManagerScript, WithoutACompletionFunctionAnEffectStays) {
  ASSERT_EQ(Run("M:PlayEffect('fx', 'bare', nil, nil) M:DDZPlayEffect('fx', 'once', 0, start, nil)"), "");
  // 60 frames are 6 s, longer than the 3 s after which even a looping effect would be ended, so
  // the effects stay because no completion function was given.
  frames.Frames(60);
  ASSERT_NE(Find("bare"), nullptr);
  ASSERT_NE(Find("once"), nullptr);
  EXPECT_TRUE(AnimatorManager::inst->IsEffectActive("fxbare"));
  EXPECT_TRUE(AnimatorManager::inst->IsEffectActive("fxonce"));
  // Asked without a key, the manager tells whether any registered effect is active. It says true
  // while both stand and false below, when one is inactive and the other destroyed.
  EXPECT_EQ(Run("check(true, M:IsEffectActive('')) check(true, M:IsEffectActive()) check(false, M:IsEffectActive('fxnone'))"),
            "");
  Find("bare")->SetActive(false);
  DestroyImmediate(Find("once"));
  EXPECT_EQ(Run("check(false, M:IsEffectActive('')) check(false, M:IsEffectActive('fxbare'))"), "")
      << "registered, but inactive or gone";
}

TEST_F(AnimatorManagerScript, ASecondPlayUnderTheSameKeyIsNotRegistered) {
  ASSERT_EQ(Run("first = M:PlayEffect('fx', 'once', nil, done)"), "");
  frames.Frame();
  ASSERT_EQ(Run("second = M:PlayEffect('fx', 'once', nil, done)"), "");
  // Taken after the second play on purpose: had that play replaced the entry, this handle would be
  // the later object and still be alive after the next four frames.
  Handle<GameObject> first = AnimatorManager::inst->playingEffects().at("fxonce");
  // 1 + 4 = 5 frames for the first play. The second began one frame later and so ends one frame
  // later, in the sixth.
  frames.Frames(4);  // the first completes in its fifth frame
  EXPECT_EQ(Number("#completed"), 1);
  EXPECT_FALSE(first.alive());
  EXPECT_EQ(Instances("once"), 1) << "the second still plays";
  // Completion removes the key even though another object of that name is playing, so the second
  // play is not seen by IsEffectActive.
  EXPECT_FALSE(AnimatorManager::inst->IsEffectActive("fxonce")) << "but its key went with the first";
  // The second play completes without being registered: its watch does not depend on the key.
  frames.Frame();
  EXPECT_EQ(Number("#completed"), 2);
  EXPECT_EQ(Instances("once"), 0);
}

TEST_F(AnimatorManagerScript, DDZAndKeepAlivePlays) {
  // DDZ: after the given time, particles unexamined; sorting order 3.
  ASSERT_EQ(Run("M:DDZPlayEffect('fx', 'looping', 0.5, start, done)"), "");
  frames.Frame();
  auto* depth = Find("looping")->GetComponent<UIDepth>();
  ASSERT_NE(depth, nullptr);
  EXPECT_FALSE(depth->isUI);
  EXPECT_EQ(depth->order, 3);
  // One frame for the activation and five for 0.5 s make 6. By the particle rule this looping
  // template would end in frame 31.
  EXPECT_EQ(STEP_UNTIL_DONE(10), 6) << "0.5 s after the activation";
  EXPECT_EQ(Instances("looping"), 0);

  // Keep-alive: active at once, never completed; without the flag it ends
  // by the particle rule.
  ASSERT_EQ(Run("reset() M:PlayEffectKeepAlive('fx', 'bare', start, done, true) check(true, started[1].activeSelf)"), "");
  // "bare" has no particles and would end in frame 3 by the particle rule, so 40 frames without a
  // completion show that the flag holds it.
  frames.Frames(40);
  EXPECT_EQ(Number("#completed"), 0);
  EXPECT_NE(Find("bare"), nullptr);
  // Another template is used because "bare" is still in the world and registered under its key.
  ASSERT_EQ(Run("reset() M:PlayEffectKeepAlive('fx', 'still', start, done, false) check(true, started[1].activeSelf)"),
            "");
  // Being active from the call on does not bring the check forward: it still falls in frame 3.
  EXPECT_EQ(STEP_UNTIL_DONE(10), 3);
  EXPECT_EQ(Find("still"), nullptr);
}

TEST_F(AnimatorManagerScript, AMissingTemplateFailsTheCallOnce) {
  for (test::Caller caller : test::kCallers) {
    SCOPED_TRACE(test::Name(caller));
    ASSERT_EQ(Run("reset()"), "");
    // The log goes on counting through the loop, so only the difference from this value is
    // compared.
    const int before = log.Count("--LoadPrefab error:fx--gone");
    for (const char* call : {"M:PlayEffect('fx', 'gone', start, done)", "M:DDZPlayEffect('fx', 'gone', 1, start, done)",
                             "M:PlayEffectKeepAlive('fx', 'gone', start, done, false)"}) {
      // RunAs returns the error raised by the call, so the text is searched for the reason.
      EXPECT_NE(RunAs(caller, call).find("no effect template 'gone' in bundle 'fx'"), std::string::npos) << call;
    }
    // Compared before the animator calls below, so that their log lines cannot enter the count.
    EXPECT_EQ(log.Count("--LoadPrefab error:fx--gone"), before + 3) << "one log line a call";
    EXPECT_NE(RunAs(caller, "M:PlayAnimator('fx', 'gone', start, done)").find("no animator"), std::string::npos);
    // "bare" does exist but has no Animator, which fails in the same way as a missing template.
    EXPECT_NE(RunAs(caller, "M:PlayAnimator_Complete('fx', 'bare', start, done)").find("no animator"),
              std::string::npos);
    // The load functions return nil for a missing template, where the play functions raise an
    // error.
    EXPECT_EQ(RunAs(caller, "check(nil, M:LoadAnimator('fx', 'gone')) check(nil, M:LoadEffect('fx', 'gone'))"), "");
    // Enough frames for a watch started by mistake to finish and show up in the lists.
    frames.Frames(40);
    EXPECT_EQ(Run("check(0, #started) check(0, #completed)"), "");
  }
  // A failed call must not leave an entry behind, as its key would then be taken for later plays.
  EXPECT_TRUE(AnimatorManager::inst->playingEffects().empty());
  EXPECT_TRUE(AnimatorManager::inst->animators().empty());
}

TEST_F(AnimatorManagerScript, ACompletionFunctionMayDestroyItsEffectOrFail) {
  // The manager destroys an effect after its completion function, so it must cope with an object
  // that the function has already destroyed. The third case starts the same key again from inside
  // the function; the flag "again" keeps that to one replay.
  const std::vector<test::LuaCase> cases = {
      {"destroys its own effect", "M:PlayEffect('fx', 'bare', nil, function(o) Engine.Object.Destroy(o) done(o) end)"},
      {"at once", "M:PlayEffect('fx', 'still', nil, function(o) Engine.Object.DestroyImmediate(o) done(o) end)"},
      {"plays it again", "M:PlayEffect('fx', 'once', nil, function(o) "
                         "if not again then again = true M:PlayEffect('fx', 'once', nil, done) end done(o) end)"},
      {"raises", "M:DDZPlayEffect('fx', 'looping', 0.2, nil, function(o) error('effect callback broke') end)"},
  };
  test::RunLuaCases(*state_, cases);
  frames.Frames(20);
  // One each for "bare" and "still", two for "once" and its replay. The function that raises never
  // reaches done.
  EXPECT_EQ(Number("#completed"), 4);
  // The error is caught and logged once, and the object is still removed, as the loop below shows
  // for "looping".
  EXPECT_EQ(log.Count("the completion function failed"), 1);
  EXPECT_EQ(log.Count("effect callback broke"), 1);
  for (const char* name : {"bare", "still", "once", "looping"}) EXPECT_EQ(Instances(name), 0) << name;
  EXPECT_TRUE(AnimatorManager::inst->playingEffects().empty());
}

TEST_F(AnimatorManagerScript, ADestroyedPartEndsTheWatchSilently) {
  ASSERT_EQ(Run("M:PlayEffect('fx', 'once', nil, done) M:PlayEffect('fx', 'bare', nil, done)"), "");
  // The effects become active in their first frame, and Find would not see them before that.
  frames.Frame();
  // "Spark" is one of the particle systems being watched, while for "bare" the root itself goes.
  // Either way the watch stops without calling the completion function, and what is left of "once"
  // is not cleaned up.
  DestroyImmediate(Find("once")->transform()->Find("Spark")->gameObject());
  DestroyImmediate(Find("bare"));
  frames.Frames(20);
  EXPECT_EQ(Number("#completed"), 0);
  EXPECT_NE(Find("once"), nullptr);
  // The key is removed on completion, which does not happen here, so the entry remains although
  // nothing watches the effect.
  EXPECT_EQ(AnimatorManager::inst->playingEffects().count("fxonce"), 1u) << "the key stays";
  EXPECT_EQ(AnimatorManager::inst->playingEffects().count("fxbare"), 1u);
}

TEST_F(AnimatorManagerScript, PlayAnimatorCompletesThroughTheClipsEvent) {
  for (test::Caller caller : test::kCallers) {
    SCOPED_TRACE(test::Name(caller));
    ASSERT_EQ(Run("reset()"), "");
    // Unlike an effect, the animator is active as soon as the call returns, which is why Find
    // succeeds without a frame.
    ASSERT_EQ(RunAs(caller, "local t = M:PlayAnimator('fx', 'panel', start, done) check(t, started[1].transform)"), "");
    GameObject* panel = Find("panel");
    ASSERT_NE(panel, nullptr);
    auto* group = panel->GetComponent<CanvasGroup>();
    // From the second caller on, the object has been played and shown before, so an opacity of 0
    // means that each play hides it again.
    EXPECT_EQ(group->alpha, 0) << "the first frame is hidden";
    frames.Frame();
    EXPECT_EQ(group->alpha, 1);
    // The event lies at 0.5 s of the clip and playing starts with the call, so it comes in frame
    // 5, with no extra frame for activation.
    EXPECT_EQ(STEP_UNTIL_DONE(10), 5) << "the clip's OnComplete at 0.5 s";
    EXPECT_EQ(Run("check(started[1], completed[1])"), "");
    EXPECT_NE(Find("panel"), nullptr) << "an animator is kept";
    // The key is again bundle plus template. Stopping only deactivates the object, so that the
    // next play can use it again.
    ASSERT_EQ(Run("M:StopAnimator('fxpanel')"), "");
    EXPECT_FALSE(panel->activeSelf());
    ASSERT_EQ(Run("reset() M:PlayAnimator('fx', 'panel', start, nil)"), "");
    EXPECT_TRUE(panel->activeSelf()) << "the same instance again";
    EXPECT_EQ(Instances("panel"), 1);
    // The clip is over after 5 of these 10 frames and its event fires again; with the earlier
    // function still set, the count would be 1.
    frames.Frames(10);
    EXPECT_EQ(Number("#completed"), 0) << "the earlier completion was replaced";
  }
  // Without AnimatorComplete it never completes.
  ASSERT_EQ(Run("reset() M:PlayAnimator('fx', 'plain', start, done)"), "");
  // "plain" ends its clip after 5 frames but has no component to pass the end on, so 20 frames
  // bring no completion.
  frames.Frames(20);
  EXPECT_EQ(Number("#completed"), 0);
  EXPECT_EQ(Number("#started"), 1);
}

TEST_F(AnimatorManagerScript, PlayAnimatorCompletePollsTheNormalisedTime) {
  for (test::Caller caller : test::kCallers) {
    SCOPED_TRACE(test::Name(caller));
    ASSERT_EQ(Run("reset()"), "");
    ASSERT_EQ(RunAs(caller, "M:PlayAnimator_Complete('fx', 'plain', start, done) check(0, #completed)"), "");
    Animator* animator = Find("plain")->GetComponent<Animator>();
    // The template has two states, and the call has to enter the one named like the template, not
    // the looping "Idle".
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).name, "plain");
    EXPECT_EQ(STEP_UNTIL_DONE(10), 5) << "0.5 s";
    // Standing at 1 or more already: completed during the call, before the start function.
    ASSERT_EQ(Run("reset()"), "");
    // The finished state was not restarted, so the call finds it at its end and runs the
    // completion function itself, with the same object as the start function.
    ASSERT_EQ(RunAs(caller, "M:PlayAnimator_Complete('fx', 'plain', start, done) check(1, #completed) "
                            "check(1, #started) check(completed[1], started[1])"),
              "");
    // Further frames show that no poll was left running to complete it a second time.
    frames.Frames(5);
    EXPECT_EQ(Number("#completed"), 1) << "once";
    // The next caller expects no completion during its call, so the finished animator is switched
    // off here; the play that follows starts the clip afresh.
    Find("plain")->SetActive(false);
  }
}

TEST_F(AnimatorManagerScript, AnimatorEventsReachTheScriptByName) {
  // Setting a second function replaces the first, so no 'old' entry may appear. LoadAnimator
  // returns the instance already playing, and the direct call is recorded before a frame has run.
  ASSERT_EQ(Run("M:PlayAnimator('fx', 'panel', nil, nil) ev = {} "
                "local h = M:LoadAnimator('fx', 'panel').gameObject:GetComponent('Elf_AnimatorEventHandle') "
                "h:SetHandleEventFun(function(n) ev[#ev + 1] = 'old ' .. n end) "
                "h:SetHandleEventFun(function(n) ev[#ev + 1] = n end) h:HandleEvent('direct')"),
            "");
  // The clip's HandleEvent at 0.25 s falls within these 0.5 s and adds 'half' after 'direct'.
  frames.Frames(5);
  EXPECT_EQ(Run("check('direct,half', table.concat(ev, ','))"), "");
  // A destroyed animator is dropped from the registry at the next load.
  GameObject* first = Find("panel");
  // The registry still refers to the destroyed object, so the next load must build a new one
  // instead of handing that back.
  DestroyImmediate(first);
  ASSERT_EQ(Run("local a = M:LoadAnimator('fx', 'panel') check('panel', a.gameObject.name)"), "");
  EXPECT_EQ(Instances("panel"), 1);
  // One entry, not two: the new instance has taken the place of the destroyed one.
  EXPECT_EQ(AnimatorManager::inst->animators().size(), 1u);
}

}  // namespace
}  // namespace hestrel
