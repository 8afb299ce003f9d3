/*
 * Checks tweens that follow a path, shake or punch a transform, or recolour a graphic. The fixture
 * makes a target and sets frames of 0.25 s; a test then starts a tween, steps whole frames and
 * compares the target with values worked out by hand. Shakes and punches expose their offsets on
 * creation, so those are checked before a frame runs. Where a duration is a multiple of the step,
 * the last frame lands exactly on the end.
 */
#include <gtest/gtest.h>

#include <vector>

#include "runtime/core/game_object.h"
#include "runtime/core/transform.h"
#include "runtime/core/world.h"
#include "runtime/toolkit/graphic.h"
#include "runtime/tween/path_tween.h"
#include "runtime/tween/shake_tween.h"
#include "runtime/tween/transform_tweens.h"
#include "support/tween_fixture.h"

namespace hestrel {
namespace {

class ShapeTweens : public test::TweenTest {
 protected:
  ShapeTweens() {
    frames.set_step(0.25);
    t = GameObject::Create("target")->transform();
  }
  Transform* t;
};

TEST_F(ShapeTweens, LinearPathAtEvenSpeedWithWaypoints) {
  std::vector<int> reached;
  auto p = PathTween::Create(t, {{3, 0, 0}, {3, 1, 0}}, 1, PathType::Linear, PathMode::Ignore);
  p->SetEase(Ease::Linear);
  p->OnWaypoint([&](int i) { reached.push_back(i); });
  // The path starts at the target's own position, so its legs are 3 and 1 units long. Over 1 s
  // that makes 1 unit a frame, and the start counts as waypoint 0.
  const std::vector<Vector3> after = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, 1, 0}};
  for (size_t i = 0; i < after.size(); ++i) {
    frames.Frame();
    EXPECT_EQ(t->position(), after[i]) << "frame " << i + 1;
  }
  EXPECT_EQ(reached, (std::vector<int>{0, 1, 2}));
  EXPECT_FLOAT_EQ(p->length(), 4);
}

TEST_F(ShapeTweens, CurvedClosedPathAndLookAhead) {
  t->set_position({0, 0, 0});
  auto p = PathTween::Create(t, {{2, 0, 2}, {4, 0, 0}}, 1, PathType::CatmullRom, PathMode::TopDown2D);
  p->SetClosed(true).SetLookAhead(0.01f);
  p->SetEase(Ease::Linear);
  frames.Frame();
  ASSERT_EQ(p->points().size(), 1u + 3 * PathTween::kSamplesPerSegment) << "10 samples a segment, closed";
  EXPECT_EQ(p->points()[10], Vector3(2, 0, 2)) << "the curve passes through each waypoint";
  EXPECT_EQ(p->points()[20], Vector3(4, 0, 0));
  EXPECT_EQ(p->points().back(), Vector3(0, 0, 0));
  EXPECT_NEAR(t->eulerAngles().x, 0, 1e-3f) << "top-down: turns about the up axis only";
  // One frame covers a quarter of the path, so looking 0.01 ahead means facing the point at 0.26.
  const Vector3 ahead = p->PointAt(0.26f) - t->position();
  EXPECT_GT(Vector3::Dot(t->forward(), Vector3(ahead.x, 0, ahead.z).normalized()), 0.999f);
  frames.Frames(3);
  EXPECT_EQ(t->position(), Vector3(0, 0, 0)) << "back where it began";
}

TEST_F(ShapeTweens, ShakesAreSeededAndComeBack) {
  auto offsets = [&](std::uint32_t seed) {
    Random::InitState(seed);
    auto s = ShakeTween::Shake(t, ShakeChannel::Position, 0.5f, {1, 2, 0}, 10, 90);
    auto o = s->offsets();
    // Killed so that these shakes do not move the target in the frames run later.
    s->Kill();
    return o;
  };
  const auto a = offsets(7);
  EXPECT_EQ(a.size(), 6u) << "10 a second over 0.5 s, and the return";
  EXPECT_EQ(a, offsets(7));
  EXPECT_NE(a, offsets(8));
  // Skips the first and the last offset. The z strength is 0, so z must stay exactly 0.
  for (size_t i = 1; i + 1 < a.size(); ++i) {
    EXPECT_LE(std::fabs(a[i].x), 1.0f + 1e-5f);
    EXPECT_LE(std::fabs(a[i].y), 2.0f + 1e-5f);
    EXPECT_EQ(a[i].z, 0);
    EXPECT_LE(a[i].magnitude(), a[i - 1].magnitude() + 2.3f);
  }
  EXPECT_LT(a[4].magnitude(), a[1].magnitude() + 1e-5f) << "fades out";

  t->set_localPosition({5, 5, 5});
  auto s = ShakeTween::Shake(t, ShakeChannel::Position, 0.5f, {1, 1, 1}, 10, 90, true);
  s->On(TweenEvent::Complete, [] {});
  frames.Frame();
  const Vector3 mid = t->localPosition();
  EXPECT_EQ(mid, Vector3(std::round(mid.x), std::round(mid.y), std::round(mid.z))) << "snapping";
  frames.Frame();
  EXPECT_EQ(t->localPosition(), Vector3(5, 5, 5));
  EXPECT_FALSE(s->active()) << "exactly the duration";
}

TEST_F(ShapeTweens, PunchSwingsBackByElasticity) {
  auto p = ShakeTween::Punch(t, ShakeChannel::Scale, {1, 1, 1}, 0.4f, 10, 0.5f);
  const auto& o = p->offsets();
  ASSERT_EQ(o.size(), 5u);
  // The numbers fit a swing that fades by a quarter a step (0.75, 0.5, 0.25, 0), the backward one
  // scaled by the elasticity: 0.5 * 0.5 = 0.25.
  EXPECT_EQ(o[1], Vector3(0.75f, 0.75f, 0.75f));
  EXPECT_EQ(o[2], Vector3(-0.25f, -0.25f, -0.25f));
  EXPECT_EQ(o[3], Vector3(0.25f, 0.25f, 0.25f));
  EXPECT_EQ(o[4], Vector3());
  frames.Frames(2);
  EXPECT_EQ(t->localScale(), Vector3(1, 1, 1));
}

TEST_F(ShapeTweens, GraphicColourAndAlpha) {
  auto* g = GameObject::Create("image")->AddComponent<Graphic>();
  tweens::Color(g, Color(1, 0, 0, 0.5f), 0.5f)->SetEase(Ease::Linear);
  frames.Frame();
  // Half-way from opaque white: green and blue run from 1 to 0, alpha from 1 to 0.5, hence 0.75.
  EXPECT_EQ(g->color, Color(1, 0.5f, 0.5f, 0.75f));
  frames.Frame();
  tweens::Fade(g, 0, 0.25f);
  frames.Frame();
  EXPECT_EQ(g->color, Color(1, 0, 0, 0));
  EXPECT_EQ(Tweens::Kill(g), 0) << "both done";
}

}  // namespace
}  // namespace hestrel
