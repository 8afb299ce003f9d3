/*
 * Checks the timing, callbacks and controls of single tweens, then tweens on transforms, then
 * sequences that nest tweens. The fixtures step frames of 0.25 s, and the value tweens read and
 * write a plain float through a getter and a setter, so a test can compare it after each frame.
 * Callbacks made by Mark add their word to a shared trace, which turns the order of events into
 * one string to compare. Tweens register themselves in a library-wide list when created, and the
 * tests use its counts and its kill calls to see what is still running.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/game_object.h"
#include "runtime/core/transform.h"
#include "runtime/tween/sequence.h"
#include "runtime/tween/transform_tweens.h"
#include "support/tween_fixture.h"

namespace hestrel {
namespace {

class ValueTweens : public test::TweenTest {
 protected:
  ValueTweens() { frames.set_step(0.25); }
  float value = 0;
  int ivalue = 0;
  // Binds the tween to the fixture's value, so two of these alive at once write the same float.
  // Tests that compare value kill or finish one before they rely on the next.
  std::shared_ptr<FloatTween> Float(float end, float duration) {
    return FloatTween::Create([this] { return value; }, [this](const float& v) { value = v; }, end, duration);
  }
};

// Linear 0 -> 10 over 1 s, frames of 0.25 s: the value after each frame.
TEST_F(ValueTweens, OverFixedStepFrames) {
  struct Case {
    const char* name;
    std::function<void(FloatTween&)> setup;
    std::vector<float> after;  // value after each frame
    bool complete;             // after the last one
  };
  // Some rows worked out: "from" runs backwards from 10 to the current 1, so the first frame gives
  // 10 - 9 * 0.25 = 7.75; "ease" gives 10 * 0.25 * 0.25 = 0.625. A restart loop shows 0 on the
  // frame that ends a loop, since the next one begins there, but the last loop stays at 10. Rows
  // with an extra frame check that the value holds after the end.
  const std::vector<Case> cases = {
      {"plain", [](FloatTween&) {}, {2.5f, 5, 7.5f, 10, 10}, true},
      {"delay", [](FloatTween& t) { t.SetDelay(0.5f); }, {0, 0, 2.5f, 5, 7.5f, 10}, true},
      {"restart loops", [](FloatTween& t) { t.SetLoops(2, LoopType::Restart); }, {2.5f, 5, 7.5f, 0, 2.5f, 5, 7.5f, 10, 10}, true},
      {"yoyo loops", [](FloatTween& t) { t.SetLoops(2, LoopType::Yoyo); }, {2.5f, 5, 7.5f, 10, 7.5f, 5, 2.5f, 0, 0}, true},
      {"incremental loops", [](FloatTween& t) { t.SetLoops(2, LoopType::Incremental); }, {2.5f, 5, 7.5f, 10, 12.5f, 15, 17.5f, 20}, true},
      {"endless", [](FloatTween& t) { t.SetLoops(-1); }, {2.5f, 5, 7.5f, 0, 2.5f, 5, 7.5f, 0, 2.5f}, false},
      {"relative", [](FloatTween& t) { t.SetRelative(); }, {3.5f, 6, 8.5f, 11}, true},
      {"from", [](FloatTween& t) { t.From(); }, {7.75f, 5.5f, 3.25f, 1}, true},
      {"ease", [](FloatTween& t) { t.SetEase(Ease::InQuad); }, {0.625f, 2.5f, 5.625f, 10}, true},
  };
  for (const Case& c : cases) {
    // A start of 1 tells these two apart from a plain run: relative ends at 1 + 10 = 11, and from
    // ends at 1.
    value = c.name == std::string("relative") || c.name == std::string("from") ? 1.0f : 0.0f;
    auto tw = Float(10, 1);
    // Set before the case's own setup, so that the "ease" row can replace it.
    tw->SetEase(Ease::Linear);
    c.setup(*tw);
    for (size_t i = 0; i < c.after.size(); ++i) {
      frames.Frame();
      EXPECT_NEAR(value, c.after[i], 1e-4f) << c.name << ", frame " << i + 1;
    }
    EXPECT_EQ(tw->IsComplete(), c.complete) << c.name;
    EXPECT_EQ(tw->active(), !c.complete) << c.name << ": auto-kill after completion";
    // The endless case is still running and would go on writing value during the next one.
    Tweens::KillAll();
  }
}

TEST_F(ValueTweens, IntegersRoundAndZeroDurationCompletesOnTheNextUpdate) {
  std::vector<int> seen;
  auto it = IntTween::Create([] { return 0; }, [&](const int& v) { seen.push_back(v); }, 3, 1);
  it->SetEase(Ease::Linear);
  frames.set_step(0.125);
  frames.Frames(9);
  // Eight steps of 0.375 from 0.375 to 3, rounded: 1.5 becomes 2 and 2.625 becomes 3. The setter
  // runs on each update even when the integer has not changed, and the ninth frame adds nothing
  // because the tween is over.
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 1, 2, 2, 2, 3, 3}));

  auto zero = Float(5, 0);
  zero->On(TweenEvent::Start, Mark("start")).On(TweenEvent::Update, Mark("update")).On(TweenEvent::Complete, Mark("complete"));
  EXPECT_EQ(value, 0) << "nothing before the next update";
  frames.Frame();
  EXPECT_EQ(value, 5);
  EXPECT_EQ(trace, "start update complete");
  EXPECT_FALSE(zero->active());
}

TEST_F(ValueTweens, CallbacksInOrder) {
  auto tw = Float(10, 0.5f);
  tw->SetLoops(2);
  // One mark for each kind of event, so the trace also shows which ones stay silent: rewind must
  // not appear in it.
  for (auto [kind, name] : std::vector<std::pair<TweenEvent, const char*>>{
           {TweenEvent::Start, "start"}, {TweenEvent::Play, "play"}, {TweenEvent::Update, "u"},
           {TweenEvent::StepComplete, "step"}, {TweenEvent::Complete, "complete"}, {TweenEvent::Pause, "pause"},
           {TweenEvent::Rewind, "rewind"}, {TweenEvent::Kill, "kill"}})
    tw->On(kind, Mark(name));
  frames.Frame();
  tw->Pause();
  frames.Frame();
  tw->Play();
  // The frame spent paused does not count, so three of these four finish the 1 s that two loops
  // take. The last one must add nothing after the kill.
  frames.Frames(4);
  EXPECT_EQ(trace, "start play u pause play u step u u step complete kill");

  trace.clear();
  auto second = Float(1, 1);
  second->On(TweenEvent::Complete, Mark("first")).On(TweenEvent::Complete, Mark("second"));
  // Complete runs the callback within the call; no frame is needed.
  second->Complete();
  EXPECT_EQ(trace, "second") << "one callback of each kind: the later replaces the earlier";
}

TEST_F(ValueTweens, Controls) {
  auto tw = Float(10, 1);
  tw->SetEase(Ease::Linear).SetDelay(0.5f).SetAutoKill(false);
  tw->On(TweenEvent::Rewind, Mark("rewind"));
  frames.Frames(3);  // 0.25 s into it
  EXPECT_NEAR(value, 2.5f, 1e-4f);
  // The position leaves out the delay: 0.75 s into the 1 s run gives 7.5.
  tw->Goto(0.75f);
  EXPECT_NEAR(value, 7.5f, 1e-4f);
  EXPECT_FALSE(tw->IsPlaying()) << "Goto without play leaves it paused";
  frames.Frame();
  EXPECT_NEAR(value, 7.5f, 1e-4f);
  // Playing on from 0.5 s, the next frame reaches 0.75 s and so the same 7.5 again.
  tw->Goto(0.5f, true);
  frames.Frame();
  EXPECT_NEAR(value, 7.5f, 1e-4f);
  tw->Complete();
  EXPECT_EQ(value, 10);
  EXPECT_TRUE(tw->IsComplete());
  EXPECT_TRUE(tw->active()) << "auto-kill off";
  tw->Rewind();
  EXPECT_EQ(value, 0);
  EXPECT_FALSE(tw->IsPlaying());
  tw->Restart();
  frames.Frames(2);
  EXPECT_EQ(value, 0) << "the delay runs again";
  frames.Frame();
  EXPECT_NEAR(value, 2.5f, 1e-4f);
  // One mark comes from Rewind and one from Restart, which rewinds before it plays.
  EXPECT_EQ(trace, "rewind rewind");
  tw->Kill(true);
  EXPECT_EQ(value, 10) << "killed completing";
  EXPECT_FALSE(tw->active());
  tw->Restart();
  tw->Goto(0.2f);
  EXPECT_EQ(value, 10) << "a killed tween ignores every call";
  EXPECT_EQ(Tweens::Count(), 0u);
}

TEST_F(ValueTweens, CallbacksThatKillOrStartTweensAreSafe) {
  std::shared_ptr<FloatTween> self = Float(10, 1);
  // The tween kills itself in the middle of its own update, while the library is still walking
  // through its tweens.
  self->On(TweenEvent::Update, [&] { self->Kill(); });
  float other = 0;
  std::shared_ptr<FloatTween> spawned;
  auto starter = Float(1, 0.25f);
  // This callback runs inside the update pass, so it adds to the library's list and empties it
  // during the walk. Only the second spawned tween may survive.
  starter->On(TweenEvent::Complete, [&] {
    spawned = FloatTween::Create([&] { return other; }, [&](const float& v) { other = v; }, 4, 0.5f);
    spawned->SetEase(Ease::Linear);
    Tweens::KillAll();  // the spawned one too: it is in the library already
    spawned = FloatTween::Create([&] { return other; }, [&](const float& v) { other = v; }, 4, 0.5f);
    spawned->SetEase(Ease::Linear);
  });
  frames.Frame();
  EXPECT_FALSE(self->active());
  EXPECT_FALSE(starter->active());
  EXPECT_EQ(other, 0) << "a tween started in a callback first moves in the next pass";
  frames.Frame();
  // One frame is half of its 0.5 s, so it is half-way to 4.
  EXPECT_NEAR(other, 2, 1e-4f);
  EXPECT_EQ(Tweens::Count(), 1u);
}

TEST_F(ValueTweens, Defaults) {
  world.time().time_scale = 0;
  auto scaled = Float(10, 1);
  frames.Frame();
  EXPECT_EQ(value, 0) << "frozen with the time scale";
  // Killed so that only the tween made below writes value.
  scaled->Kill();
  // Set before the next tween is created, which sets no options of its own and so shows what it
  // took from the defaults.
  Tweens::defaults().ignore_time_scale = true;
  Tweens::defaults().auto_kill = false;
  Tweens::defaults().ease = Ease::Linear;
  auto free_running = Float(10, 1);
  frames.Frames(4);
  EXPECT_EQ(value, 10) << "ignores the time scale";
  EXPECT_TRUE(free_running->active()) << "kept after completion";
}

// Which pass moves it: a behaviour's Update sees what the Normal pass did in
// the frame before; its LateUpdate sees this frame's Normal pass but not the
// Late one.
class Probe : public Behaviour {
 public:
  // Both must be set before the first frame: calling an empty std::function throws.
  std::function<void()> on_update, on_late;

 protected:
  void Update() override { on_update(); }
  void LateUpdate() override { on_late(); }
};

TEST_F(ValueTweens, UpdatePhases) {
  auto* probe = GameObject::Create("probe")->AddComponent<Probe>();
  std::vector<float> in_update, in_late;
  probe->on_update = [&] { in_update.push_back(value); };
  probe->on_late = [&] { in_late.push_back(value); };
  Float(10, 1)->SetEase(Ease::Linear);
  frames.Frames(2);
  // In frame 1 Update sees 0, the Normal pass moves the value to 2.5, and LateUpdate sees 2.5.
  // Frame 2 repeats this one step on.
  EXPECT_EQ(in_update, (std::vector<float>{0, 2.5f}));
  EXPECT_EQ(in_late, (std::vector<float>{2.5f, 5}));

  Tweens::KillAll();
  in_update.clear(), in_late.clear();
  // The first tween left 5 here; the second has to start from 0 again for its numbers to hold.
  value = 0;
  Tweens::defaults().update_type = UpdateType::Late;
  Float(10, 1)->SetEase(Ease::Linear);
  frames.Frames(2);
  // The Late pass runs after LateUpdate, which therefore lags one frame behind: 0, then 2.5.
  EXPECT_EQ(in_late, (std::vector<float>{0, 2.5f}));
}

class TransformTweens : public test::TweenTest {
 protected:
  TransformTweens() {
    frames.set_step(0.25);
    go = GameObject::Create("target");
    t = go->transform();
  }
  GameObject* go;
  Transform* t;
};

TEST_F(TransformTweens, KillByTargetAndDestroyedTargets) {
  auto a = tweens::LocalMove(t, {4, 0, 0}, 1);
  auto b = tweens::Scale(t, {2, 2, 2}, 1);
  Transform* other = GameObject::Create("other")->transform();
  auto c = tweens::LocalMove(other, {8, 0, 0}, 1);
  // Bulk calls return how many tweens they reached: the two on t, not the one on the other
  // transform.
  EXPECT_EQ(Tweens::Pause(t), 2);
  frames.Frame();
  EXPECT_EQ(t->localPosition(), Vector3(0, 0, 0));
  EXPECT_EQ(Tweens::Play(t), 2);
  frames.Frame();
  EXPECT_EQ(Tweens::Kill(t), 2);
  EXPECT_FALSE(a->active());
  EXPECT_TRUE(c->active());

  // Destroyed mid-flight: killed at the next update, the target untouched
  // (its memory is gone by then; the sanitizer would see a touch).
  c->On(TweenEvent::Kill, Mark("killed"));
  Destroy(other->gameObject());
  frames.Frames(2);
  EXPECT_EQ(trace, "killed");
  EXPECT_EQ(Tweens::Count(), 0u);
}

TEST_F(TransformTweens, BlendableMovesAddUp) {
  tweens::LocalMoveBy(t, {4, 0, 0}, 1)->SetEase(Ease::Linear);
  tweens::LocalMoveBy(t, {0, 2, 0}, 0.5f)->SetEase(Ease::Linear);
  frames.Frames(2);
  // Each tween adds its own share instead of setting the position: 4 * 0.5 in x, and all of the
  // shorter one's 2 in y.
  EXPECT_EQ(t->localPosition(), Vector3(2, 2, 0));
  frames.Frames(2);
  EXPECT_EQ(t->localPosition(), Vector3(4, 2, 0));
  tweens::ScaleBy(t, {1, 1, 1}, 0.25f);
  frames.Frame();
  // The amount is added to the scale, 1 + 1 = 2; multiplying by it would leave 1.
  EXPECT_EQ(t->localScale(), Vector3(2, 2, 2));
}

TEST_F(TransformTweens, RotationModes) {
  auto yaw = [&] { return t->localEulerAngles().y; };
  struct Case {
    const char* name;
    RotateMode mode;
    Vector3 to;
    float start_yaw;
    float half;  // yaw half-way
    float end;
  };
  // Angles read back within 0 to 360. Fast goes from 0 to 270 by way of -90, so half-way is -45,
  // read as 315. Beyond 360 it turns the full 540: half is 270, and the end reads 540 - 360 = 180.
  // The add modes start at 30 and add 45, then 90.
  const std::vector<Case> cases = {
      {"fast takes the short way", RotateMode::Fast, {0, 270, 0}, 0, 315, 270},
      {"beyond 360 turns through the angles", RotateMode::FastBeyond360, {0, 540, 0}, 0, 270, 180},
      {"world axis add", RotateMode::WorldAxisAdd, {0, 90, 0}, 30, 75, 120},
      {"local axis add", RotateMode::LocalAxisAdd, {0, 90, 0}, 30, 75, 120},
  };
  for (const Case& c : cases) {
    t->set_localEulerAngles({0, c.start_yaw, 0});
    tweens::LocalRotate(t, c.to, 1, c.mode)->SetEase(Ease::Linear);
    frames.Frames(2);
    EXPECT_NEAR(yaw(), c.half, 1e-2f) << c.name;
    frames.Frames(2);
    EXPECT_NEAR(yaw(), c.end, 1e-2f) << c.name;
  }
  // The add modes compose on the object's own axes (local) or the world's.
  t->set_localEulerAngles({90, 0, 0});
  tweens::LocalRotate(t, {0, 0, 90}, 0.25f, RotateMode::LocalAxisAdd);
  frames.Frame();
  EXPECT_TRUE(t->localRotation() == Quaternion::Euler(90, 0, 0) * Quaternion::Euler(0, 0, 90));
  tweens::RotateBy(t, {0, 0, 90}, 0.25f);
  frames.Frame();
  EXPECT_TRUE(t->rotation() ==
              Quaternion::Euler(0, 0, 90) * Quaternion::Euler(90, 0, 0) * Quaternion::Euler(0, 0, 90));
}

// Reuses the float, its tween maker and the 0.25 s step for tweens nested in a sequence.
class Sequences : public ValueTweens {};

TEST_F(Sequences, AppendInsertJoinIntervalsAndCallbacks) {
  float a = 0, b = 0;
  auto ta = FloatTween::Create([&] { return a; }, [&](const float& v) { a = v; }, 1, 0.5f);
  auto tb = FloatTween::Create([&] { return b; }, [&](const float& v) { b = v; }, 1, 0.5f);
  auto tc = FloatTween::Create([&] { return value; }, [&](const float& v) { value = v; }, 1, 0.25f);
  for (auto* tw : {ta.get(), tb.get(), tc.get()}) tw->SetEase(Ease::Linear);
  auto s = Sequence::Create();
  EXPECT_TRUE(s->Append(ta));
  EXPECT_TRUE(s->AppendCallback(Mark("after a")));
  EXPECT_TRUE(s->AppendInterval(0.25f));
  EXPECT_TRUE(s->Append(tb));
  // Join starts together with the tween appended last. The timeline is then a from 0 to 0.5 s, a
  // gap to 0.75, b from 0.75 to 1.25 and value from 0.75 to 1.
  EXPECT_TRUE(s->Join(tc));
  EXPECT_TRUE(s->InsertCallback(0, Mark("at 0")));
  EXPECT_FALSE(s->Append(ta)) << "already in a sequence";
  ta->Kill();
  EXPECT_TRUE(ta->active()) << "a nested tween takes no orders";
  EXPECT_FLOAT_EQ(s->duration(), 1.25f);
  EXPECT_EQ(Tweens::Count(), 1u) << "children leave the library's own list";
  s->On(TweenEvent::Complete, Mark("done"));

  struct Row {
    float a, b, c;
    const char* trace;
  };
  // One row a frame. The trace grows from row to row, as it is not cleared in between. Frame 3
  // ends the gap at 0.75 s, so nothing has moved since frame 2; in frame 4 b is half-way while the
  // shorter joined tween is done.
  const std::vector<Row> rows = {
      {0.5f, 0, 0, "at 0"},     {1, 0, 0, "at 0 after a"},   {1, 0, 0, "at 0 after a"},
      {1, 0.5f, 1, "at 0 after a"}, {1, 1, 1, "at 0 after a done"},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    frames.Frame();
    EXPECT_NEAR(a, rows[i].a, 1e-4f) << "frame " << i + 1;
    EXPECT_NEAR(b, rows[i].b, 1e-4f) << "frame " << i + 1;
    EXPECT_NEAR(value, rows[i].c, 1e-4f) << "frame " << i + 1;
    EXPECT_EQ(trace, rows[i].trace) << "frame " << i + 1;
  }
  EXPECT_FALSE(s->active());
  EXPECT_FALSE(tb->active()) << "killed with the sequence";
}

TEST_F(Sequences, RefusalsAndLocking) {
  auto s = Sequence::Create();
  auto dead = Float(1, 1);
  dead->Kill();
  EXPECT_FALSE(s->Append(dead));
  EXPECT_FALSE(s->Append(s)) << "not into itself";
  auto inner = Sequence::Create();
  ASSERT_TRUE(s->Append(inner));
  // Allowing this would make each sequence the parent of the other.
  EXPECT_FALSE(inner->Append(s)) << "not into its own child";
  frames.Frame();
  EXPECT_TRUE(s->locked());
  EXPECT_FALSE(s->Append(Float(1, 1))) << "locked once started";
  EXPECT_FALSE(s->AppendInterval(1));
}

TEST_F(Sequences, LoopsAndComplete) {
  struct Case {
    const char* name;
    LoopType type;
    std::vector<float> after;
  };
  // The child takes 0.5 s, so each loop lasts two frames and the fifth frame checks that the end
  // holds. With restart, the frame that ends the first loop already shows the start of the second.
  const std::vector<Case> cases = {
      {"restart", LoopType::Restart, {5, 0, 5, 10, 10}},
      {"yoyo", LoopType::Yoyo, {5, 10, 5, 0, 0}},
  };
  for (const Case& c : cases) {
    // The restart case ends at 10, and the next child must start from 0.
    value = 0;
    trace.clear();
    auto s = Sequence::Create();
    auto tw = Float(10, 0.5f);
    tw->SetEase(Ease::Linear).On(TweenEvent::Complete, Mark("child done"));
    s->Append(tw);
    s->SetLoops(2, c.type);
    s->On(TweenEvent::StepComplete, Mark("step"));
    for (size_t i = 0; i < c.after.size(); ++i) {
      frames.Frame();
      EXPECT_NEAR(value, c.after[i], 1e-4f) << c.name << ", frame " << i + 1;
    }
    // Played backwards, the yoyo's second loop returns the child to its start, and that does not
    // count as the child completing.
    EXPECT_EQ(trace, c.type == LoopType::Restart ? "child done step child done step" : "child done step step")
        << c.name;
  }

  // Complete jumps to the end; the callbacks inside do not fire.
  trace.clear();
  auto s = Sequence::Create();
  s->Append(Float(3, 1));
  s->AppendCallback(Mark("inside"));
  s->On(TweenEvent::Complete, Mark("complete"));
  s->Complete();
  EXPECT_EQ(value, 3);
  EXPECT_EQ(trace, "complete");
}

}  // namespace
}  // namespace hestrel
