/*
 * Supplies the arithmetic behind the engine's vectors, quaternions, colours and matrices. The
 * functions are free of shared state and return new values. Angles are degrees at the interface
 * and radians inside. Degenerate input, such as a zero-length axis or a singular matrix, yields a
 * fixed fallback (zero or identity) instead of a division by zero. Quaternions and matrices share
 * one convention: in a product the right factor acts first, and matrices multiply column vectors.
 */
#include "runtime/core/math.h"

#include <fmt/format.h>

#include <algorithm>

namespace hestrel {

// Wraps an angle into [0, 360): 725 gives 5, and -90 stays -90 after fmod and then becomes 270.
float Mathf::Repeat360(float degrees) {
  float a = std::fmod(degrees, 360.0f);
  if (a < 0) a += 360.0f;
  // A tiny negative angle rounds up to exactly 360 after the addition.
  if (a >= 360.0f) a -= 360.0f;
  return a + 0.0f;  // no negative zero
}

Vector2 Vector2::normalized() const {
  float m = magnitude();
  // Vectors no longer than 1e-5 count as having no direction and give zero, so callers can test
  // the result for exactly zero.
  return m > 1e-5f ? *this / m : zero();
}

Vector2 Vector2::Lerp(Vector2 a, Vector2 b, float t) {
  t = Mathf::Clamp01(t);
  return a + (b - a) * t;
}

std::string Vector2::ToString() const { return fmt::format("({:.2f}, {:.2f})", x, y); }

Vector3 Vector3::normalized() const {
  float m = magnitude();
  return m > 1e-5f ? *this / m : zero();
}

float Vector3::Distance(const Vector3& a, const Vector3& b) { return (a - b).magnitude(); }

Vector3 Vector3::Lerp(const Vector3& a, const Vector3& b, float t) {
  return LerpUnclamped(a, b, Mathf::Clamp01(t));
}

Vector3 Vector3::LerpUnclamped(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * t; }

Vector3 Vector3::MoveTowards(const Vector3& current, const Vector3& target, float max_delta) {
  Vector3 d = target - current;
  float dist = d.magnitude();
  // Returning the target itself avoids overshoot and rounding drift: from 0 to 10 with a step of 3
  // the values are 3, 6, 9, 10. The zero test also prevents 0 / 0 when max_delta is negative.
  if (dist <= max_delta || dist == 0.0f) return target;
  return current + d / dist * max_delta;
}

float Vector3::Angle(const Vector3& from, const Vector3& to) {
  float denom = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
  if (denom < 1e-15f) return 0.0f;
  // Rounding can push the cosine of parallel vectors slightly past 1, where acos gives NaN, hence
  // the clamp.
  return std::acos(Mathf::Clamp(Dot(from, to) / denom, -1.0f, 1.0f)) * Mathf::Rad2Deg;
}

std::string Vector3::ToString() const { return fmt::format("({:.2f}, {:.2f}, {:.2f})", x, y, z); }

Vector4 Vector4::Lerp(const Vector4& a, const Vector4& b, float t) {
  return a + (b - a) * Mathf::Clamp01(t);
}

std::string Vector4::ToString() const {
  return fmt::format("({:.2f}, {:.2f}, {:.2f}, {:.2f})", x, y, z, w);
}

// --- Quaternion ---

Quaternion operator*(const Quaternion& a, const Quaternion& b) {
  // Hamilton product; the order matters, since a * b rotates by b first and then by a.
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
          a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Rotates v without building a matrix, and expects a unit quaternion. For 90 degrees about Y and v
// = (0, 0, 1), t is (1.414, 0, 0), and the sum (0, 0, 1) + (1, 0, 0) + (0, 0, -1) gives (1, 0, 0).
Vector3 operator*(const Quaternion& q, const Vector3& v) {
  Vector3 u(q.x, q.y, q.z);
  Vector3 t = Vector3::Cross(u, v) * 2.0f;
  return v + t * q.w + Vector3::Cross(u, t);
}

Quaternion Quaternion::Euler(float x, float y, float z) {
  auto axis = [](float deg, int which) {
    // Quaternions store half the angle: 90 degrees about Y becomes (0, 0.7071, 0, 0.7071).
    float h = deg * Mathf::Deg2Rad * 0.5f;
    Quaternion q(0, 0, 0, std::cos(h));
    (which == 0 ? q.x : which == 1 ? q.y : q.z) = std::sin(h);
    return q;
  };
  // Applies Z first, then X, then Y. eulerAngles undoes exactly this order, so the two must change
  // together.
  return axis(y, 1) * axis(x, 0) * axis(z, 2);
}

Quaternion Quaternion::AngleAxis(float degrees, const Vector3& axis) {
  Vector3 n = axis.normalized();
  // The exact comparison works because normalized() returns a true zero vector for an axis that is
  // too short.
  if (n.sqrMagnitude() == 0.0f) return identity();
  float h = degrees * Mathf::Deg2Rad * 0.5f;
  float s = std::sin(h);
  return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

namespace {
// Quaternion of an orthonormal basis given by its columns.
Quaternion FromBasis(const Vector3& r, const Vector3& u, const Vector3& f) {
  float m00 = r.x, m01 = u.x, m02 = f.x;
  float m10 = r.y, m11 = u.y, m12 = f.y;
  float m20 = r.z, m21 = u.z, m22 = f.z;
  // Each branch divides by four times one quaternion component, and the tests pick one that is
  // well away from zero. The identity has trace 3, so s = 4 and w = 1. A half turn about X has
  // diagonal (1, -1, -1) and trace -1, so the second branch gives s = 4 and x = 1.
  float trace = m00 + m11 + m22;
  Quaternion q;
  if (trace > 0) {
    float s = std::sqrt(trace + 1.0f) * 2;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.normalized();
}
}  // namespace

Quaternion Quaternion::LookRotation(const Vector3& forward, const Vector3& up) {
  Vector3 f = forward.normalized();
  if (f.sqrMagnitude() == 0.0f) return identity();
  // The order up x forward yields the right vector; swapping the operands would mirror the basis,
  // which no quaternion can represent.
  Vector3 r = Vector3::Cross(up, f).normalized();
  if (r.sqrMagnitude() == 0.0f) {
    // Looking along `up`: any right vector perpendicular to forward will do.
    r = Vector3::Cross(std::fabs(f.y) < 0.9f ? Vector3::up() : Vector3::right(), f).normalized();
  }
  // Forward and right are perpendicular unit vectors, so their product needs no normalizing.
  Vector3 u = Vector3::Cross(f, r);
  return FromBasis(r, u, f);
}

Quaternion Quaternion::Inverse(const Quaternion& q) {
  float n = Dot(q, q);
  if (n == 0.0f) return identity();
  // Dividing the conjugate by the squared length makes this correct for non-unit quaternions as
  // well.
  return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

float Quaternion::Angle(const Quaternion& a, const Quaternion& b) {
  // q and -q are the same rotation, so the sign of the dot product is dropped. For a quarter turn
  // d is 0.7071, acos gives 45 degrees, and doubling gives 90.
  float d = std::fmin(std::fabs(Dot(a, b)), 1.0f);
  // Near 1 acos mostly magnifies rounding noise, so angles below roughly 0.16 degrees are reported
  // as 0.
  return d > 1.0f - 1e-6f ? 0.0f : std::acos(d) * 2.0f * Mathf::Rad2Deg;
}

Quaternion Quaternion::normalized() const {
  float n = std::sqrt(Dot(*this, *this));
  if (n < 1e-12f) return identity();
  return {x / n, y / n, z / n, w / n};
}

Quaternion Quaternion::Lerp(const Quaternion& a, const Quaternion& b, float t) {
  t = Mathf::Clamp01(t);
  // Flipping b when the dot product is negative keeps its rotation but takes the shorter way
  // round.
  float sign = Dot(a, b) < 0 ? -1.0f : 1.0f;
  return Quaternion(a.x + (b.x * sign - a.x) * t, a.y + (b.y * sign - a.y) * t,
                    a.z + (b.z * sign - a.z) * t, a.w + (b.w * sign - a.w) * t)
      .normalized();
}

Quaternion Quaternion::Slerp(const Quaternion& a, const Quaternion& b, float t) {
  t = Mathf::Clamp01(t);
  float d = Dot(a, b);
  Quaternion c = b;
  if (d < 0) {
    d = -d;
    c = {-b.x, -b.y, -b.z, -b.w};
  }
  // For nearly equal rotations sin(theta) approaches zero and the weights below would lose
  // precision; a normalized straight blend is practically the same there.
  if (d > 0.9995f) return Lerp(a, c, t);
  float theta = std::acos(d);
  float s = std::sin(theta);
  // The weights move the result at constant angular speed. At t = 0 they are 1 and 0; at t = 0.5
  // with theta at 90 degrees both are 0.7071.
  float wa = std::sin((1 - t) * theta) / s, wb = std::sin(t * theta) / s;
  return Quaternion(a.x * wa + c.x * wb, a.y * wa + c.y * wb, a.z * wa + c.z * wb, a.w * wa + c.w * wb)
      .normalized();
}

Vector3 Quaternion::eulerAngles() const {
  Quaternion q = normalized();
  // Rows of the rotation matrix R = Ry * Rx * Rz that the angles come from.
  float m12 = 2 * (q.y * q.z - q.w * q.x);
  // This matrix element equals -sin(X). The clamp keeps rounding from pushing it outside the
  // domain of asin.
  float sx = Mathf::Clamp(-m12, -1.0f, 1.0f);
  float ex, ey, ez;
  // The limit corresponds to an X of about 89.74 degrees. Beyond it cos(X), a common factor of the
  // four elements read here, is too small for atan2 to give reliable angles.
  if (std::fabs(sx) < 0.99999f) {
    float m02 = 2 * (q.x * q.z + q.w * q.y);
    float m22 = 1 - 2 * (q.x * q.x + q.y * q.y);
    float m10 = 2 * (q.x * q.y + q.w * q.z);
    float m11 = 1 - 2 * (q.x * q.x + q.z * q.z);
    ex = std::asin(sx);
    ey = std::atan2(m02, m22);
    ez = std::atan2(m10, m11);
  } else {
    // Gimbal lock: X at +-90 degrees; put the whole remaining turn on Y.
    float m20 = 2 * (q.x * q.z - q.w * q.y);
    float m00 = 1 - 2 * (q.y * q.y + q.z * q.z);
    ex = sx > 0 ? Mathf::PI / 2 : -Mathf::PI / 2;
    // Y and Z turn about the same line here, so just their combination can be recovered: Euler(90,
    // 30, 10) comes back as (90, 20, 0), which is the same rotation.
    ey = std::atan2(-m20, m00);
    ez = 0;
  }
  return {Mathf::Repeat360(ex * Mathf::Rad2Deg), Mathf::Repeat360(ey * Mathf::Rad2Deg),
          Mathf::Repeat360(ez * Mathf::Rad2Deg)};
}

std::string Quaternion::ToString() const {
  return fmt::format("({:.5f}, {:.5f}, {:.5f}, {:.5f})", x, y, z, w);
}

// --- Colours and rectangles ---

Color Color::Lerp(const Color& a, const Color& b, float t) {
  t = Mathf::Clamp01(t);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

std::string Color::ToString() const {
  return fmt::format("RGBA({:.3f}, {:.3f}, {:.3f}, {:.3f})", r, g, b, a);
}

namespace {
// Clamping before the cast keeps values above 1 from wrapping around. 0.5 becomes 127.5 and rounds
// to 128.
std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::lround(Mathf::Clamp01(v) * 255.0f)); }
}  // namespace

Color32::Color32(const Color& c) : r(ToByte(c.r)), g(ToByte(c.g)), b(ToByte(c.b)), a(ToByte(c.a)) {}

std::string Rect::ToString() const {
  return fmt::format("(x:{:.2f}, y:{:.2f}, width:{:.2f}, height:{:.2f})", x, y, width, height);
}

// --- Matrix4x4 ---

Matrix4x4 Matrix4x4::identity() {
  // Sets the diagonal alone and so relies on a default-built matrix being all zeros.
  Matrix4x4 r;
  r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
  return r;
}

Matrix4x4 Matrix4x4::Translate(const Vector3& t) {
  Matrix4x4 r = identity();
  r(0, 3) = t.x;
  r(1, 3) = t.y;
  r(2, 3) = t.z;
  return r;
}

Matrix4x4 Matrix4x4::Rotate(const Quaternion& q0) {
  // The formulas below hold for unit quaternions; otherwise the matrix would also scale.
  Quaternion q = q0.normalized();
  Matrix4x4 r = identity();
  float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  r(0, 0) = 1 - 2 * (yy + zz);
  r(0, 1) = 2 * (xy - wz);
  r(0, 2) = 2 * (xz + wy);
  r(1, 0) = 2 * (xy + wz);
  r(1, 1) = 1 - 2 * (xx + zz);
  r(1, 2) = 2 * (yz - wx);
  r(2, 0) = 2 * (xz - wy);
  r(2, 1) = 2 * (yz + wx);
  r(2, 2) = 1 - 2 * (xx + yy);
  return r;
}

Matrix4x4 Matrix4x4::Scale(const Vector3& s) {
  Matrix4x4 r = identity();
  r(0, 0) = s.x;
  r(1, 1) = s.y;
  r(2, 2) = s.z;
  return r;
}

// Same result as Translate * Rotate * Scale without the two full products. Scaling the columns of
// the rotation applies the scale before the turn: with no rotation, scale 2 and offset 1 on X, the
// point 3 maps to 7.
Matrix4x4 Matrix4x4::TRS(const Vector3& t, const Quaternion& q, const Vector3& s) {
  Matrix4x4 r = Rotate(q);
  for (int row = 0; row < 3; ++row) {
    r(row, 0) *= s.x;
    r(row, 1) *= s.y;
    r(row, 2) *= s.z;
  }
  r(0, 3) = t.x;
  r(1, 3) = t.y;
  r(2, 3) = t.z;
  return r;
}

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
  Matrix4x4 r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a(row, k) * b(k, col);
      r(row, col) = s;
    }
  return r;
}

Vector4 operator*(const Matrix4x4& a, const Vector4& v) {
  float in[4] = {v.x, v.y, v.z, v.w};
  float out[4];
  for (int row = 0; row < 4; ++row) {
    out[row] = 0;
    for (int k = 0; k < 4; ++k) out[row] += a(row, k) * in[k];
  }
  return {out[0], out[1], out[2], out[3]};
}

// Compares with an absolute tolerance of 1e-5 per element, so matrices that differ by rounding
// count as equal. isIdentity inherits this tolerance.
bool operator==(const Matrix4x4& a, const Matrix4x4& b) {
  for (int i = 0; i < 16; ++i)
    if (std::fabs(a.m[i] - b.m[i]) > 1e-5f) return false;
  return true;
}

Matrix4x4 Matrix4x4::transpose() const {
  Matrix4x4 r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) r(row, col) = (*this)(col, row);
  return r;
}

bool Matrix4x4::isIdentity() const { return *this == identity(); }

Matrix4x4 Matrix4x4::inverse() const {
  // Cofactor expansion over 2x2 sub-determinants.
  auto at = [this](int r, int c) { return (*this)(r, c); };
  // The s values are the 2x2 determinants of the top two rows and the c values those of the bottom
  // two. Both the determinant and every cofactor reuse them.
  float s0 = at(0, 0) * at(1, 1) - at(1, 0) * at(0, 1);
  float s1 = at(0, 0) * at(1, 2) - at(1, 0) * at(0, 2);
  float s2 = at(0, 0) * at(1, 3) - at(1, 0) * at(0, 3);
  float s3 = at(0, 1) * at(1, 2) - at(1, 1) * at(0, 2);
  float s4 = at(0, 1) * at(1, 3) - at(1, 1) * at(0, 3);
  float s5 = at(0, 2) * at(1, 3) - at(1, 2) * at(0, 3);
  float c5 = at(2, 2) * at(3, 3) - at(3, 2) * at(2, 3);
  float c4 = at(2, 1) * at(3, 3) - at(3, 1) * at(2, 3);
  float c3 = at(2, 1) * at(3, 2) - at(3, 1) * at(2, 2);
  float c2 = at(2, 0) * at(3, 3) - at(3, 0) * at(2, 3);
  float c1 = at(2, 0) * at(3, 2) - at(3, 0) * at(2, 2);
  float c0 = at(2, 0) * at(3, 1) - at(3, 0) * at(2, 1);
  float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  // A singular matrix gives all zeros, which callers can check for. The limit is absolute, so very
  // small scales fall under it too: a uniform 0.00005 has determinant 1.25e-13.
  if (std::fabs(det) < 1e-12f) return zero();
  float inv = 1.0f / det;
  Matrix4x4 r;
  // Each element is a transposed cofactor over the determinant. For a uniform scale of 2, c5 is 2
  // and det is 8, so this one is 2 * 2 / 8 = 0.5.
  r(0, 0) = (at(1, 1) * c5 - at(1, 2) * c4 + at(1, 3) * c3) * inv;
  r(0, 1) = (-at(0, 1) * c5 + at(0, 2) * c4 - at(0, 3) * c3) * inv;
  r(0, 2) = (at(3, 1) * s5 - at(3, 2) * s4 + at(3, 3) * s3) * inv;
  r(0, 3) = (-at(2, 1) * s5 + at(2, 2) * s4 - at(2, 3) * s3) * inv;
  r(1, 0) = (-at(1, 0) * c5 + at(1, 2) * c2 - at(1, 3) * c1) * inv;
  r(1, 1) = (at(0, 0) * c5 - at(0, 2) * c2 + at(0, 3) * c1) * inv;
  r(1, 2) = (-at(3, 0) * s5 + at(3, 2) * s2 - at(3, 3) * s1) * inv;
  r(1, 3) = (at(2, 0) * s5 - at(2, 2) * s2 + at(2, 3) * s1) * inv;
  r(2, 0) = (at(1, 0) * c4 - at(1, 1) * c2 + at(1, 3) * c0) * inv;
  r(2, 1) = (-at(0, 0) * c4 + at(0, 1) * c2 - at(0, 3) * c0) * inv;
  r(2, 2) = (at(3, 0) * s4 - at(3, 1) * s2 + at(3, 3) * s0) * inv;
  r(2, 3) = (-at(2, 0) * s4 + at(2, 1) * s2 - at(2, 3) * s0) * inv;
  r(3, 0) = (-at(1, 0) * c3 + at(1, 1) * c1 - at(1, 2) * c0) * inv;
  r(3, 1) = (at(0, 0) * c3 - at(0, 1) * c1 + at(0, 2) * c0) * inv;
  r(3, 2) = (-at(3, 0) * s3 + at(3, 1) * s1 - at(3, 2) * s0) * inv;
  r(3, 3) = (at(2, 0) * s3 - at(2, 1) * s1 + at(2, 2) * s0) * inv;
  return r;
}

Vector3 Matrix4x4::MultiplyPoint(const Vector3& p) const {
  Vector4 v = *this * Vector4(p, 1);
  // The divide matters for projections, whose bottom row changes w. A w of 0 has no finite point,
  // so the coordinates are then left undivided.
  float w = v.w == 0 ? 1 : 1 / v.w;
  return {v.x * w, v.y * w, v.z * w};
}

// Skips the bottom row and the divide, so it matches MultiplyPoint just when that row is (0, 0, 0,
// 1), as TRS produces.
Vector3 Matrix4x4::MultiplyPoint3x4(const Vector3& p) const {
  const auto& a = *this;
  return {a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3),
          a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3),
          a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3)};
}

// Leaves out the translation column, because a direction turns and scales with the matrix but does
// not move.
Vector3 Matrix4x4::MultiplyVector(const Vector3& v) const {
  const auto& a = *this;
  return {a(0, 0) * v.x + a(0, 1) * v.y + a(0, 2) * v.z, a(1, 0) * v.x + a(1, 1) * v.y + a(1, 2) * v.z,
          a(2, 0) * v.x + a(2, 1) * v.y + a(2, 2) * v.z};
}

}  // namespace hestrel
