/*
 * Runs the UI tween components frame by frame and compares the values they write with sequences
 * worked out by hand. Make configures a component on an inactive object and then activates it, so
 * it starts with its final settings. Run advances the fixture's clock and samples one value after
 * each frame, and ExpectNear compares the samples in order. The objects of one test share a world,
 * so frames run for a later object move the earlier ones too, and those are checked first.
 */
#include "ui/ui_tween.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/core/game_object.h"
#include "runtime/core/transform.h"
#include "runtime/toolkit/canvas.h"
#include "runtime/toolkit/rect_transform.h"
#include "support/world_fixture.h"

namespace hestrel::Tavrel {
namespace {

// Frames of 0.25 s; a linear curve at speed 0.5 moves the factor by 0.125 a
// frame, so a value from 0 to 8 moves by 1. With no delay the pass starts in
// the first frame (the invoke runs after Update) and steps from the second.
class UITweens : public test::WorldTest {
 protected:
  UITweens() { frames.set_step(0.25); }

  // An inactive object with the component, set up, then enabled.
  template <class C>
  C* Make(const std::function<void(C&)>& setup, bool rect = false) {
    GameObject* go = GameObject::Create("tweened");
    go->SetActive(false);
    // Comes before setup, because the setup functions passed with rect set cast transform() to
    // RectTransform.
    if (rect) go->AddComponent<RectTransform>();
    C* c = go->AddComponent<C>();
    // Factor and curve value are equal on this line, so one step is an eighth of the way. It is
    // set before setup runs, which lets a test replace the curve or the delay.
    c->curve = AnimationCurve::Linear(0, 0, 1, 1);
    c->delay = 0;
    setup(*c);
    go->SetActive(true);
    return c;
  }
  // One value per frame.
  std::vector<float> Run(int n, const std::function<float()>& read) {
    std::vector<float> out;
    for (int i = 0; i < n; ++i) {
      frames.Frame();
      out.push_back(read());
    }
    return out;
  }
};

// ASSERT_EQ leaves only this function, so a length mismatch skips the loop that would index past
// the shorter vector while the calling test goes on.
void ExpectNear(const std::vector<float>& got, const std::vector<float>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4f) << what << ", frame " << i + 1;
}

TEST_F(UITweens, PositionInEveryPlayMode) {
  struct Case {
    const char* name;
    TweenType mode;
    float time_scale;
    std::vector<float> x;
  };
  // The length of x is also the number of frames run. Loop shows 0 in the frame that would have
  // shown 8, while ping-pong shows 8 and 0 once at each turn. The timed case reaches one second on
  // its fourth step, 4 * 0.25 s, and is back at 0 in frame 5.
  const std::vector<Case> cases = {
      {"once", TweenType::once, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 8}},
      {"loop restarts when the curve's last value is reached", TweenType::loop, 1, {0, 1, 2, 3, 4, 5, 6, 7, 0, 1}},
      {"ping-pong", TweenType::pingPang, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1}},
      {"timed ping-pong: one second", TweenType::pingPangByTime, 1, {0, 1, 2, 3, 0, 0}},
      // Steps on unscaled time, counts scaled time: 8 steps at half speed.
      {"timed ping-pong counts scaled time", TweenType::pingPangByTime, 0.5f, {0, 1, 2, 3, 4, 5, 6, 7, 0, 0}},
      {"a mode it does not handle changes nothing", TweenType::onceForList, 1, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    world.time().time_scale = c.time_scale;
    auto* tw = Make<UITweenPosition>([&](UITweenPosition& p) {
      p.playType = c.mode;
      p.tagetPosition = {8, 0, 0};
      p.pingPangTime = 1;
    });
    ExpectNear(Run(static_cast<int>(c.x.size()), [&] { return tw->transform()->localPosition().x; }), c.x, c.name);
    Destroy(tw->gameObject());
    frames.Frame();
  }
}

TEST_F(UITweens, OtherPropertiesAndTheirBeginValues) {
  // Rotation: world angles from where they were.
  auto* rot = Make<UITweenRotation>([](UITweenRotation& r) {
    r.transform()->set_eulerAngles({0, 0, 20});
    r.tagetRotation = {0, 0, 100};
  });
  // One start frame and one step: 20 + (100 - 20) * 0.125 = 30.
  frames.Frames(2);
  EXPECT_NEAR(rot->transform()->eulerAngles().z, 30, 1e-3f);

  // Scale: grows from (0, 0, 0), whatever the object had.
  auto* scale = Make<UITweenScale>([](UITweenScale& s) {
    s.transform()->set_localScale({5, 5, 5});
    s.TargetObj = s.transform();
    s.tagetScale = {1, 1, 1};
  });
  frames.Frame();
  EXPECT_EQ(scale->transform()->localScale(), Vector3(0, 0, 0));
  frames.Frame();
  EXPECT_EQ(scale->transform()->localScale(), Vector3(0.125f, 0.125f, 0.125f));

  // Anchored position and size of a rect transform.
  auto* anchored = Make<UITweenAnchoredPosition3D>(
      [](UITweenAnchoredPosition3D& a) {
        static_cast<RectTransform*>(a.transform())->set_anchoredPosition3D({8, 0, 0});
        a.targetPosition = {16, 8, 0};
      },
      true);
  auto* size = Make<UITweenSize>(
      [](UITweenSize& s) {
        static_cast<RectTransform*>(s.transform())->set_sizeDelta({100, 100});
        s.targetSize = {180, 20};
      },
      true);
  // An eighth of the way: the position goes to 8 + 8 / 8 = 9 and 0 + 8 / 8 = 1, the size to 100 +
  // 80 / 8 = 110 and 100 - 80 / 8 = 90.
  frames.Frames(2);
  EXPECT_EQ(static_cast<RectTransform*>(anchored->transform())->anchoredPosition3D(), Vector3(9, 1, 0));
  EXPECT_EQ(static_cast<RectTransform*>(size->transform())->sizeDelta(), Vector2(110, 90));

  // Alpha from the begin setting, without a jump.
  auto* alpha = Make<UITweenAlpha>([](UITweenAlpha& a) {
    a.gameObject()->AddComponent<CanvasGroup>()->alpha = 0.1f;
    a.beginAlpha = 0.5f;
    a.targetAlpha = 1;
  });
  frames.Frame();
  EXPECT_FLOAT_EQ(alpha->CGroup->alpha, 0.5f);
  frames.Frame();
  EXPECT_FLOAT_EQ(alpha->CGroup->alpha, 0.5625f);
  auto* falling = Make<UITweenAlpha>([](UITweenAlpha& a) {
    a.gameObject()->AddComponent<CanvasGroup>();
    a.beginAlpha = 1;
    a.targetAlpha = 0.2f;
    // Speed 2 moves the factor by 0.5 a frame, so the start frame and two steps finish the pass.
    a.Speed = 2;
  });
  frames.Frames(3);
  EXPECT_FLOAT_EQ(falling->CGroup->alpha, 0.2f);
}

TEST_F(UITweens, ScaleTimedAndListModes) {
  // The way from 1 to 9 is 8, so the single step before the time is up gives 2. Two steps of 0.25
  // s fill pingPangTime, and frame 3 shows the start scale again and switches the object off.
  auto* timed = Make<UITweenScale>([](UITweenScale& s) {
    s.TargetObj = s.transform();
    s.playType = TweenType::pingPangByTime;
    s.pingPangTimeStartScale = {1, 1, 1};
    s.tagetScale = {9, 9, 9};
    s.pingPangTime = 0.5f;
    s.pingPangAutoDisable = true;
  });
  ExpectNear(Run(3, [&] { return timed->transform()->localScale().x; }), {1, 2, 1}, "from the start scale, back to it");
  EXPECT_FALSE(timed->gameObject()->activeSelf()) << "auto-disabled";

  Transform* a = GameObject::Create("a")->transform();
  Transform* b = GameObject::Create("b")->transform();
  auto* list = Make<UITweenScale>([&](UITweenScale& s) {
    s.TargetObj = s.transform();
    s.TargetList = {a, b};
    s.playType = TweenType::onceForList;
    s.tagetScale = {8, 8, 8};
  });
  frames.Frames(3);
  EXPECT_EQ(a->localScale(), Vector3(2, 2, 2));
  EXPECT_EQ(b->localScale(), Vector3(2, 2, 2));
  frames.Frames(8);
  EXPECT_EQ(a->localScale(), Vector3(8, 8, 8));
  EXPECT_FALSE(list->isplay) << "the once rules stop it";
}

TEST_F(UITweens, BackwardsNeedBackAndDefaults) {
  auto* p = Make<UITweenPosition>([](UITweenPosition& p) { p.tagetPosition = {8, 0, 0}; });
  frames.Frames(10);
  ASSERT_FALSE(p->isplay);
  // The forward pass has ended, so Play(false) begins a fresh one: its first frame shows the
  // target 8 and the next eight count down to 0.
  p->Play(false);
  ExpectNear(Run(10, [&] { return p->transform()->localPosition().x; }), {8, 7, 6, 5, 4, 3, 2, 1, 0, 0},
             "backwards from the target");

  auto* back = Make<UITweenPosition>([](UITweenPosition& p) {
    p.tagetPosition = {8, 0, 0};
    p.needBack = true;
    p.BackPosition = {8, 8, 0};
  });
  frames.Frames(9);
  EXPECT_EQ(back->transform()->localPosition(), Vector3(8, 0, 0));
  // The way back has no start frame of its own: four frames after arrival are four steps of 8 / 8
  // = 1 in y.
  frames.Frames(4);
  EXPECT_EQ(back->transform()->localPosition(), Vector3(8, 4, 0)) << "on to the back position";

  // Defaults: an S-curve, one second of delay, two seconds a pass.
  GameObject* go = GameObject::Create("defaults");
  go->SetActive(false);
  auto* d = go->AddComponent<UITweenPosition>();
  d->tagetPosition = {8, 0, 0};
  go->SetActive(true);
  // Four frames of delay hold 0. Frame 5 has factor 0.125, where 3t^2 - 2t^3 is 0.04296875, and
  // times 8 that is 0.34375; frame 12 is the eighth step and reaches 8.
  const std::vector<float> want = {0, 0, 0, 0, 0.34375f, 1.25f, 2.53125f, 4, 5.46875f, 6.75f, 7.65625f, 8, 8};
  ExpectNear(Run(13, [&] { return go->transform()->localPosition().x; }), want, "defaults");
}

TEST_F(UITweens, BadSettings) {
  // No keys: the begin value holds (and the once pass ends at once).
  auto* nokeys = Make<UITweenPosition>([](UITweenPosition& p) {
    p.curve = AnimationCurve();
    p.transform()->set_localPosition({3, 0, 0});
    p.tagetPosition = {8, 0, 0};
  });
  frames.Frames(3);
  EXPECT_EQ(nokeys->transform()->localPosition(), Vector3(3, 0, 0));

  // A negative delay is none.
  auto* early = Make<UITweenPosition>([](UITweenPosition& p) {
    p.delay = -5;
    p.tagetPosition = {8, 0, 0};
  });
  frames.Frames(2);
  EXPECT_EQ(early->transform()->localPosition(), Vector3(1, 0, 0));

  // Nothing to animate: the start fails and it never plays.
  auto* no_group = Make<UITweenAlpha>([](UITweenAlpha&) {});
  auto* no_target = Make<UITweenScale>([](UITweenScale& s) { s.tagetScale = {2, 2, 2}; });
  frames.Frames(2);
  EXPECT_FALSE(no_group->isplay);
  EXPECT_FALSE(no_target->isplay);
  // Two frames have passed but the message appears once, so a failed start does not log again in
  // the second frame.
  EXPECT_EQ(log.Count(LogLevel::Error, "no canvas group"), 1);
  EXPECT_EQ(log.Count(LogLevel::Error, "no TargetObj"), 1);
}

}  // namespace
}  // namespace hestrel::Tavrel
