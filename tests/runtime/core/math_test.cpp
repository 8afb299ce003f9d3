/*
 * Checks the math types against values that can be worked out by hand: Euler angles and quaternion
 * products, matrix transforms, color conversion, rectangle edges and basic vector operations.
 * Rotations are mostly judged by what they do to an axis vector, since different angles can
 * describe the same rotation.
 */
#include "runtime/core/math.h"

#include <gtest/gtest.h>

namespace hestrel {
namespace {

// Compares component by component with no wrapping, so for angles 359.99 and 0 count as far apart.
void ExpectNear(const Vector3& a, const Vector3& b, float tol = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST(Quaternion, EulerAnglesReadBackInZeroTo360) {
  struct Row {
    Vector3 set, read;
  };
  const Row rows[] = {
      {{0, 0, 0}, {0, 0, 0}},
      {{30, 45, 60}, {30, 45, 60}},
      {{-10, 0, 0}, {350, 0, 0}},
      {{0, -90, 0}, {0, 270, 0}},
      {{0, 0, 360}, {0, 0, 0}},
      {{10, 370, -370}, {10, 10, 350}},
      {{100, 0, 0}, {80, 180, 180}},  // same rotation, X kept within +-90
      {{90, 30, 0}, {90, 30, 0}},     // gimbal lock: the turn stays on Y
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.set.ToString());
    Vector3 e = Quaternion::Euler(r.set).eulerAngles();
    // The tolerance is wider than the default because the angles have been through a quaternion
    // and back.
    ExpectNear(e, r.read, 2e-2f);
    for (float v : {e.x, e.y, e.z}) {
      EXPECT_GE(v, 0.0f);
      EXPECT_LT(v, 360.0f);
    }
    // The angles may differ while the rotation is the same, as in the 100 degree row. For the 360
    // row the two quaternions have opposite signs, and == must still call them equal.
    EXPECT_TRUE(Quaternion::Euler(e) == Quaternion::Euler(r.set));
  }
}

TEST(Quaternion, AppliesZThenXThenY) {
  // Z 90 turns right to up; X 90 then turns up to forward; Y 90 turns forward to right.
  ExpectNear(Quaternion::Euler(0, 0, 90) * Vector3::right(), Vector3::up());
  ExpectNear(Quaternion::Euler(90, 0, 90) * Vector3::right(), Vector3::forward());
  ExpectNear(Quaternion::Euler(90, 90, 90) * Vector3::right(), Vector3::right());
  Quaternion q = Quaternion::Euler(12, 34, 56);
  ExpectNear(Quaternion::Inverse(q) * (q * Vector3(1, 2, 3)), {1, 2, 3});
  ExpectNear(Quaternion::AngleAxis(90, Vector3::up()) * Vector3::forward(), Vector3::right());
  ExpectNear(Quaternion::LookRotation(Vector3::right()) * Vector3::forward(), Vector3::right());
  EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), Quaternion::Euler(0, 90, 0)), 90.0f, 1e-2f);
  ExpectNear(Quaternion::Slerp(Quaternion::identity(), Quaternion::Euler(0, 90, 0), 0.5f).eulerAngles(),
             {0, 45, 0});
}

TEST(Matrix4x4, TRSInverseAndPoints) {
  Matrix4x4 m = Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(0, 90, 0), {2, 2, 2});
  // Scale, then rotate, then move: (1,0,0) becomes (2,0,0), the Y turn makes it (0,0,-2), and
  // adding (1,2,3) gives (1,2,1).
  ExpectNear(m.MultiplyPoint3x4({1, 0, 0}), {1, 2, 1});
  ExpectNear(m.inverse().MultiplyPoint3x4({1, 2, 1}), {1, 0, 0});
  EXPECT_TRUE((m * m.inverse()).isIdentity());
  // A vector is scaled and rotated but not moved: (0,0,1) becomes (0,0,2), then (2,0,0).
  ExpectNear(m.MultiplyVector({0, 0, 1}), {2, 0, 0});
  EXPECT_TRUE(Matrix4x4::Scale({0, 1, 1}).inverse() == Matrix4x4::zero());  // singular
  EXPECT_TRUE(m.transpose().transpose() == m);
}

TEST(ColorAndRect, ConversionsAndContainment) {
  // 0.5 * 255 is 127.5, which rounds up to 128, and the alpha of 2 is cut to 1 before scaling.
  EXPECT_EQ(Color32(Color(1, 0.5f, 0, 2)), Color32(255, 128, 0, 255));  // clamped and rounded
  Color c = Color32(255, 0, 51, 0);
  EXPECT_TRUE(c == Color(1, 0, 0.2f, 0));
  EXPECT_TRUE(Color::Lerp(Color::black(), Color::white(), 0.5f) == Color(0.5f, 0.5f, 0.5f, 1));

  Rect r(0, 0, 10, 5);
  EXPECT_TRUE(r.Contains({0, 0}));
  EXPECT_FALSE(r.Contains({10, 2}));  // max edge is outside
  // This one shares the corner from (9,4) to (10,5); the next only touches the edge at x = 10,
  // which does not count.
  EXPECT_TRUE(r.Overlaps(Rect(9, 4, 5, 5)));
  EXPECT_FALSE(r.Overlaps(Rect(10, 0, 5, 5)));
  // A negative width reaches left from x, so the smaller edge is 10 - 4 = 6.
  EXPECT_EQ(Rect(10, 10, -4, -2).xMin(), 6);
  EXPECT_EQ(Rect::MinMaxRect(1, 2, 4, 6), Rect(1, 2, 3, 4));
}

TEST(Vector3, Basics) {
  EXPECT_TRUE(Vector3::Cross(Vector3::right(), Vector3::up()) == Vector3::forward());
  EXPECT_FLOAT_EQ(Vector3(3, 4, 0).magnitude(), 5);
  EXPECT_TRUE(Vector3::zero().normalized() == Vector3::zero());
  EXPECT_TRUE(Vector3::MoveTowards({0, 0, 0}, {10, 0, 0}, 3) == Vector3(3, 0, 0));
  // The factor 2 is clamped to 1, so the result stops at the end point.
  EXPECT_TRUE(Vector3::Lerp({0, 0, 0}, {10, 0, 0}, 2) == Vector3(10, 0, 0));
  EXPECT_NEAR(Vector3::Angle(Vector3::right(), Vector3::up()), 90.0f, 1e-4f);
}

}  // namespace
}  // namespace hestrel
