/*
 * Supplies the engine's math value types as plain data with public fields. The types hold no
 * pointers or shared state, so operators build new values and compound assignments write the
 * result back. Vector, colour and quaternion equality allows a small tolerance, while Color32 and
 * Rect compare exactly. Between vector types, widening happens implicitly and narrowing must be
 * spelled out; Color and Color32 convert implicitly both ways.
 */
#pragma once

// Value types of the engine: vectors, rotations, colours, rectangles and
// matrices. Plain floats with the engine's conventions: Euler angles in
// degrees applied Z, then X, then Y; matrices column-major.

#include <cmath>
#include <cstdint>
#include <string>

namespace hestrel {

namespace Mathf {
inline constexpr float PI = 3.14159265358979323846f;
inline constexpr float Deg2Rad = PI / 180.0f;
inline constexpr float Rad2Deg = 180.0f / PI;
// Smallest normal float, far too small to be a comparison tolerance: adding it to 1 leaves 1
// unchanged. Approximately uses its own limits.
inline constexpr float Epsilon = 1.17549435e-38f;
// Needs lo <= hi. A NaN fails both tests and comes back unchanged, so Clamp01 and Lerp pass it on
// too.
inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
// t is held to [0, 1], so the result does not run past either end: from 10 to 20 at t = 1.5 this
// gives 20, where LerpUnclamped gives 25.
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
// The tolerance grows with the larger magnitude but stays at 1e-6 or above, which keeps
// comparisons near zero usable. For 1000 and 1000.0005 the limit is 0.001, so they match; for 0
// and 0.00001 it is 1e-6, so they do not.
inline bool Approximately(float a, float b) {
  return std::fabs(b - a) < std::fmax(1e-6f * std::fmax(std::fabs(a), std::fabs(b)), 1e-6f);
}
// An angle folded into [0, 360).
float Repeat360(float degrees);
}  // namespace Mathf

struct Vector2 {
  float x = 0, y = 0;
  constexpr Vector2() = default;
  constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

  static constexpr Vector2 zero() { return {0, 0}; }
  static constexpr Vector2 one() { return {1, 1}; }

  float magnitude() const { return std::sqrt(x * x + y * y); }
  float sqrMagnitude() const { return x * x + y * y; }
  Vector2 normalized() const;
  static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
  static float Distance(Vector2 a, Vector2 b) { return Vector2(a.x - b.x, a.y - b.y).magnitude(); }
  static Vector2 Lerp(Vector2 a, Vector2 b, float t);
  static constexpr Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }

  friend constexpr Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
  friend constexpr Vector2 operator-(Vector2 a) { return {-a.x, -a.y}; }
  friend constexpr Vector2 operator*(Vector2 a, float s) { return {a.x * s, a.y * s}; }
  friend constexpr Vector2 operator*(float s, Vector2 a) { return {a.x * s, a.y * s}; }
  friend constexpr Vector2 operator/(Vector2 a, float s) { return {a.x / s, a.y / s}; }
  Vector2& operator+=(Vector2 b) { return *this = *this + b; }
  Vector2& operator-=(Vector2 b) { return *this = *this - b; }
  // Equal within 1e-5 per unit of distance, as engine vectors compare.
  friend bool operator==(Vector2 a, Vector2 b) { return (a - b).sqrMagnitude() < 1e-10f; }
  std::string ToString() const;
};

struct Vector3 {
  float x = 0, y = 0, z = 0;
  constexpr Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
  // Implicit, so a Vector2 can be passed wherever a Vector3 is taken by value or const reference;
  // z becomes 0.
  constexpr Vector3(Vector2 v) : x(v.x), y(v.y), z(0) {}  // NOLINT: widening as the engine does

  static constexpr Vector3 zero() { return {0, 0, 0}; }
  static constexpr Vector3 one() { return {1, 1, 1}; }
  static constexpr Vector3 up() { return {0, 1, 0}; }
  static constexpr Vector3 down() { return {0, -1, 0}; }
  static constexpr Vector3 left() { return {-1, 0, 0}; }
  static constexpr Vector3 right() { return {1, 0, 0}; }
  static constexpr Vector3 forward() { return {0, 0, 1}; }
  static constexpr Vector3 back() { return {0, 0, -1}; }

  float magnitude() const { return std::sqrt(x * x + y * y + z * z); }
  float sqrMagnitude() const { return x * x + y * y + z * z; }
  Vector3 normalized() const;
  explicit operator Vector2() const { return {x, y}; }

  static float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // Order matters: swapping a and b negates the result. right() crossed with up() gives (0, 0, 1),
  // which is forward(). Parallel inputs give zero, or nearly so after rounding, and hence no
  // usable direction.
  static Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static float Distance(const Vector3& a, const Vector3& b);
  static Vector3 Lerp(const Vector3& a, const Vector3& b, float t);
  static Vector3 LerpUnclamped(const Vector3& a, const Vector3& b, float t);
  static Vector3 Scale(const Vector3& a, const Vector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static Vector3 MoveTowards(const Vector3& current, const Vector3& target, float max_delta);
  // Angle between two directions in degrees, in [0, 180].
  static float Angle(const Vector3& from, const Vector3& to);

  friend constexpr Vector3 operator+(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend constexpr Vector3 operator-(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend constexpr Vector3 operator-(const Vector3& a) { return {-a.x, -a.y, -a.z}; }
  friend constexpr Vector3 operator*(const Vector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend constexpr Vector3 operator*(float s, const Vector3& a) { return {a.x * s, a.y * s, a.z * s}; }
  friend constexpr Vector3 operator/(const Vector3& a, float s) { return {a.x / s, a.y / s, a.z / s}; }
  Vector3& operator+=(const Vector3& b) { return *this = *this + b; }
  Vector3& operator-=(const Vector3& b) { return *this = *this - b; }
  Vector3& operator*=(float s) { return *this = *this * s; }
  // The limit is on squared distance: offsets of 6e-6 in x and y sum to 7.2e-11 and pass, 8e-6 in
  // both gives 1.28e-10 and fails. The relation is not transitive, so do not hash or order by it.
  friend bool operator==(const Vector3& a, const Vector3& b) { return (a - b).sqrMagnitude() < 1e-10f; }
  std::string ToString() const;
};

struct Vector4 {
  float x = 0, y = 0, z = 0, w = 0;
  constexpr Vector4() = default;
  constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  // w defaults to 0, which marks a direction in homogeneous coordinates; pass 1 for a point that a
  // matrix should translate.
  constexpr Vector4(const Vector3& v, float w_ = 0) : x(v.x), y(v.y), z(v.z), w(w_) {}  // NOLINT

  static constexpr Vector4 zero() { return {0, 0, 0, 0}; }
  static constexpr Vector4 one() { return {1, 1, 1, 1}; }
  float magnitude() const { return std::sqrt(x * x + y * y + z * z + w * w); }
  static float Dot(const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  static Vector4 Lerp(const Vector4& a, const Vector4& b, float t);
  // Drops w without dividing by it: (2, 4, 6, 2) becomes (2, 4, 6), not (1, 2, 3).
  explicit operator Vector3() const { return {x, y, z}; }

  friend constexpr Vector4 operator+(const Vector4& a, const Vector4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
  friend constexpr Vector4 operator-(const Vector4& a, const Vector4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
  friend constexpr Vector4 operator*(const Vector4& a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
  friend bool operator==(const Vector4& a, const Vector4& b) { return Vector4::Dot(a - b, a - b) < 1e-10f; }
  std::string ToString() const;
};

struct Quaternion {
  // The defaults form the identity rotation; w has to start at 1, since four zeros have no length
  // and describe no rotation.
  float x = 0, y = 0, z = 0, w = 1;
  constexpr Quaternion() = default;
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  static constexpr Quaternion identity() { return {0, 0, 0, 1}; }
  // Rotation by Euler angles in degrees: Z first, then X, then Y.
  static Quaternion Euler(float x, float y, float z);
  static Quaternion Euler(const Vector3& e) { return Euler(e.x, e.y, e.z); }
  static Quaternion AngleAxis(float degrees, const Vector3& axis);
  // Rotation that turns forward onto `forward` with `up` kept as close as possible.
  static Quaternion LookRotation(const Vector3& forward, const Vector3& up = Vector3::up());
  static Quaternion Inverse(const Quaternion& q);
  // For unit quaternions this is the cosine of half the angle between the rotations, with its sign
  // flipped when one operand is negated. Equality therefore takes the absolute value, and its 1e-6
  // margin lets rotations up to about 0.16 degrees apart compare equal. That test needs both
  // operands at unit length.
  static float Dot(const Quaternion& a, const Quaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  // Angle between two rotations in degrees.
  static float Angle(const Quaternion& a, const Quaternion& b);
  static Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);
  static Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t);

  // Euler angles in degrees, each read back in [0, 360).
  Vector3 eulerAngles() const;
  Quaternion normalized() const;

  friend Quaternion operator*(const Quaternion& a, const Quaternion& b);
  friend Vector3 operator*(const Quaternion& q, const Vector3& v);
  // Same rotation (q and -q included), as engine quaternions compare.
  friend bool operator==(const Quaternion& a, const Quaternion& b) { return std::fabs(Dot(a, b)) > 1.0f - 1e-6f; }
  std::string ToString() const;
};

struct Color {
  float r = 0, g = 0, b = 0, a = 1;
  constexpr Color() = default;
  // Alpha defaults to 1, so three-channel colours are opaque. Channels are stored as given and may
  // lie outside [0, 1] until converted to Color32.
  constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}

  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
  static constexpr Color red() { return {1, 0, 0, 1}; }
  static constexpr Color green() { return {0, 1, 0, 1}; }
  static constexpr Color blue() { return {0, 0, 1, 1}; }
  // Not pure (1, 1, 0): green is 235/255 and blue 4/255, so the byte form is (255, 235, 4, 255).
  static constexpr Color yellow() { return {1, 0.92156863f, 0.015686275f, 1}; }
  static constexpr Color gray() { return {0.5f, 0.5f, 0.5f, 1}; }
  static Color Lerp(const Color& a, const Color& b, float t);

  // Alpha is multiplied like the other channels, so tinting a colour of alpha 0.5 by another of
  // 0.5 leaves 0.25.
  friend constexpr Color operator*(const Color& a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
  friend constexpr Color operator*(const Color& a, float s) { return {a.r * s, a.g * s, a.b * s, a.a * s}; }
  friend constexpr Color operator+(const Color& a, const Color& b) { return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }
  // Alpha is subtracted too, so the difference of two opaque colours has alpha 0.
  friend constexpr Color operator-(const Color& a, const Color& b) { return {a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a}; }
  friend bool operator==(const Color& a, const Color& b) { return Vector4(a.r, a.g, a.b, a.a) == Vector4(b.r, b.g, b.b, b.a); }
  std::string ToString() const;
};

struct Color32 {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  constexpr Color32() = default;
  constexpr Color32(std::uint8_t r_, std::uint8_t g_, std::uint8_t b_, std::uint8_t a_)
      : r(r_), g(g_), b(b_), a(a_) {}
  // Channels clamped to [0, 1], scaled to 255 and rounded.
  Color32(const Color& c);  // NOLINT: implicit as in the engine
  operator Color() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }  // NOLINT
  friend constexpr bool operator==(const Color32&, const Color32&) = default;
};

struct Rect {
  // Width and height may be negative; x and y then name the far corner, and the min and max
  // accessors sort the edges out.
  float x = 0, y = 0, width = 0, height = 0;
  constexpr Rect() = default;
  constexpr Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
  static Rect MinMaxRect(float xmin, float ymin, float xmax, float ymax) {
    return {xmin, ymin, xmax - xmin, ymax - ymin};
  }
  // Handles a negative width: x = 10 and width = -4 give an xMin of 6 and an xMax of 10.
  float xMin() const { return std::fmin(x, x + width); }
  float xMax() const { return std::fmax(x, x + width); }
  float yMin() const { return std::fmin(y, y + height); }
  float yMax() const { return std::fmax(y, y + height); }
  Vector2 position() const { return {x, y}; }
  Vector2 size() const { return {width, height}; }
  Vector2 center() const { return {x + width / 2, y + height / 2}; }
  Vector2 min() const { return {xMin(), yMin()}; }
  Vector2 max() const { return {xMax(), yMax()}; }
  // Min edges inclusive, max edges exclusive.
  bool Contains(Vector2 p) const { return p.x >= xMin() && p.x < xMax() && p.y >= yMin() && p.y < yMax(); }
  bool Overlaps(const Rect& o) const {
    // The comparisons are strict, so rectangles that only share an edge do not overlap: spans 0 to
    // 10 and 10 to 20 fail because 10 < 10 is false.
    return o.xMax() > xMin() && o.xMin() < xMax() && o.yMax() > yMin() && o.yMin() < yMax();
  }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
  std::string ToString() const;
};

// Column-major 4x4 matrix; m[column * 4 + row].
struct Matrix4x4 {
  // Starts as all zeros, so a default-constructed matrix collapses everything it multiplies; use
  // identity() as the neutral start.
  float m[16] = {0};

  static Matrix4x4 identity();
  static Matrix4x4 zero() { return {}; }
  static Matrix4x4 Translate(const Vector3& t);
  static Matrix4x4 Rotate(const Quaternion& q);
  static Matrix4x4 Scale(const Vector3& s);
  static Matrix4x4 TRS(const Vector3& t, const Quaternion& r, const Vector3& s);

  // Takes row before column although storage runs by column: (1, 3) refers to m[3 * 4 + 1], or
  // m[13]. Indices are not checked, and both must lie in 0 to 3.
  float& operator()(int row, int col) { return m[col * 4 + row]; }
  float operator()(int row, int col) const { return m[col * 4 + row]; }
  Vector4 GetColumn(int c) const { return {m[c * 4], m[c * 4 + 1], m[c * 4 + 2], m[c * 4 + 3]}; }
  // A row is spread through the array at steps of four: row 1 is m[1], m[5], m[9] and m[13], while
  // a column is four neighbours.
  Vector4 GetRow(int r) const { return {m[r], m[4 + r], m[8 + r], m[12 + r]}; }

  // Zero matrix when singular.
  Matrix4x4 inverse() const;
  Matrix4x4 transpose() const;
  bool isIdentity() const;

  // Full projective transform of a point (divides by w).
  Vector3 MultiplyPoint(const Vector3& p) const;
  // Affine transform of a point (ignores the projective row).
  Vector3 MultiplyPoint3x4(const Vector3& p) const;
  Vector3 MultiplyVector(const Vector3& v) const;

  friend Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
  friend Vector4 operator*(const Matrix4x4& a, const Vector4& v);
  friend bool operator==(const Matrix4x4& a, const Matrix4x4& b);
};

}  // namespace hestrel
