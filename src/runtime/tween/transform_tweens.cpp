/*
 * Builds the ready-made tweens for transforms, graphics and materials out of getter and setter
 * lambdas. Make creates the value tween and ties it to its target; Blend wraps it for tweens that
 * add their change to the current value; RotateIn picks how a rotation is interpolated. The public
 * functions only choose the property and pass it to one of these three.
 */
#include "runtime/tween/transform_tweens.h"

#include <cmath>

#include "runtime/assets/asset_kinds.h"
#include "runtime/core/transform.h"
#include "runtime/toolkit/graphic.h"

namespace hestrel::tweens {
namespace {

Vector3 Snap(Vector3 v, bool on) {
  return on ? Vector3(std::round(v.x), std::round(v.y), std::round(v.z)) : v;
}

// Getters and setters hold plain pointers: the library kills a tween whose
// target is gone before it would show it again.
template <class V, class G, class S>
std::shared_ptr<ValueTween<V>> Make(Object* target, G get, S set, V end, float duration) {
  auto tw = ValueTween<V>::Create(std::move(get), std::move(set), end, duration);
  // The lambdas don't keep the target alive, so this link is what their plain pointers depend on.
  tw->SetTarget(target);
  return tw;
}

// A blendable tween: from zero to `by`, adding each step's change.
template <class Add>
std::shared_ptr<Vector3Tween> Blend(Object* target, Add add, Vector3 by, float duration) {
  // Held through a shared pointer so that copies of the setter go on sharing one running value.
  auto last = std::make_shared<Vector3>();
  return Make<Vector3>(
      target, [] { return Vector3(); },
      [last, add](const Vector3& v) {
        // If the tween shows 3 and then 5, this adds 3 and then 2; when it runs backwards the
        // difference is negative and takes the change off again.
        add(v - *last);
        *last = v;
      },
      by, duration);
}

// Turns at an even rate from a to b. A t outside 0 to 1 carries on past the ends, so overshooting
// eases work on rotations too.
Quaternion SlerpUnclamped(const Quaternion& a, Quaternion b, float t) {
  float dot = Quaternion::Dot(a, b);
  // q and -q are the same rotation; flipping one picks the shorter way round.
  if (dot < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    dot = -dot;
  }
  // For nearly equal rotations the sine below approaches zero and the division loses precision, so
  // a straight blend, normalized, is used instead.
  if (dot > 0.9995f) {
    Quaternion q{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
    return q.normalized();
  }
  const float theta = std::acos(std::fmin(dot, 1.0f));
  const float s = std::sin(theta);
  // The weights are 1 and 0 at t = 0, and 0 and 1 at t = 1.
  const float wa = std::sin((1 - t) * theta) / s;
  const float wb = std::sin(t * theta) / s;
  return Quaternion{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}.normalized();
}

// Lets RotateIn serve world and local rotation with the same code; it is small enough for the
// lambdas to capture by value.
struct Turn {
  Transform* t;
  bool world;
  Quaternion get() const { return world ? t->rotation() : t->localRotation(); }
  void set(const Quaternion& q) const { world ? t->set_rotation(q) : t->set_localRotation(q); }
  Vector3 euler() const { return world ? t->eulerAngles() : t->localEulerAngles(); }
  void set_euler(const Vector3& e) const { world ? t->set_eulerAngles(e) : t->set_localEulerAngles(e); }
};

std::shared_ptr<Tween> RotateIn(Turn turn, Vector3 euler, float duration, RotateMode mode) {
  // Interpolates the angles as plain numbers, so going from 0 to 720 makes two full turns. As
  // quaternions, both ends would be the same rotation.
  if (mode == RotateMode::FastBeyond360)
    return Make<Vector3>(
        turn.t, [turn] { return turn.euler(); }, [turn](const Vector3& e) { turn.set_euler(e); }, euler, duration);
  // The other modes run a progress from 0 to 1 over rotations read when the
  // tween reads its start (the getter runs exactly then).
  auto from = std::make_shared<Quaternion>();
  // The getter writes `from` and this setter reads it, so the start must have been read before the
  // first value is shown.
  auto set = [turn, from, euler, mode](const float& p) {
    switch (mode) {
      case RotateMode::Fast: turn.set(SlerpUnclamped(*from, Quaternion::Euler(euler), p)); break;
      case RotateMode::WorldAxisAdd:
        // Multiplying on the left turns about fixed axes: the world's, or the parent's when the
        // turn is local. The angles are scaled before conversion, so whole turns are kept.
        turn.set(Quaternion::Euler(euler * p) * *from);
        break;
      // Multiplying on the right turns about the object's own axes.
      default: turn.set(*from * Quaternion::Euler(euler * p)); break;
    }
  };
  return Make<float>(
      turn.t,
      [turn, from] {
        *from = turn.get();
        return 0.0f;
      },
      set, 1.0f, duration);
}

}  // namespace

std::shared_ptr<Vector3Tween> Move(Transform* t, Vector3 to, float duration, bool snapping) {
  // Rounding happens only on the way out; the tween's own value stays unrounded, so the steps
  // don't drift.
  return Make<Vector3>(
      t, [t] { return t->position(); }, [t, snapping](const Vector3& v) { t->set_position(Snap(v, snapping)); }, to,
      duration);
}

std::shared_ptr<Vector3Tween> LocalMove(Transform* t, Vector3 to, float duration, bool snapping) {
  return Make<Vector3>(
      t, [t] { return t->localPosition(); },
      [t, snapping](const Vector3& v) { t->set_localPosition(Snap(v, snapping)); }, to, duration);
}

std::shared_ptr<Vector3Tween> MoveBy(Transform* t, Vector3 by, float duration, bool snapping) {
  // The position is read afresh at each step, which lets other movement of the transform carry on
  // alongside.
  return Blend(t, [t, snapping](const Vector3& d) { t->set_position(Snap(t->position() + d, snapping)); }, by,
               duration);
}

std::shared_ptr<Vector3Tween> LocalMoveBy(Transform* t, Vector3 by, float duration, bool snapping) {
  return Blend(t, [t, snapping](const Vector3& d) { t->set_localPosition(Snap(t->localPosition() + d, snapping)); },
               by, duration);
}

std::shared_ptr<Tween> Rotate(Transform* t, Vector3 euler, float duration, RotateMode mode) {
  return RotateIn({t, true}, euler, duration, mode);
}

std::shared_ptr<Tween> LocalRotate(Transform* t, Vector3 euler, float duration, RotateMode mode) {
  return RotateIn({t, false}, euler, duration, mode);
}

std::shared_ptr<Vector3Tween> RotateBy(Transform* t, Vector3 by, float duration, RotateMode mode) {
  const bool local = mode == RotateMode::LocalAxisAdd;
  return Blend(
      t,
      [t, local](const Vector3& d) {
        // The change in angles becomes a small rotation combined with the current one. About a
        // single axis the steps add up: 30 and then 60 degrees make 90.
        const Quaternion q = Quaternion::Euler(d);
        t->set_rotation(local ? t->rotation() * q : q * t->rotation());
      },
      by, duration);
}

std::shared_ptr<Vector3Tween> Scale(Transform* t, Vector3 to, float duration) {
  return Make<Vector3>(
      t, [t] { return t->localScale(); }, [t](const Vector3& v) { t->set_localScale(v); }, to, duration);
}

std::shared_ptr<Vector3Tween> ScaleBy(Transform* t, Vector3 by, float duration) {
  // Adds to the scale rather than multiplying it: a scale of 2 with a `by` of 1 ends at 3.
  return Blend(t, [t](const Vector3& d) { t->set_localScale(t->localScale() + d); }, by, duration);
}

std::shared_ptr<ColorTween> Color(Graphic* g, hestrel::Color to, float duration) {
  // The type is written hestrel::Color because, inside this namespace, Color names the function.
  return Make<hestrel::Color>(
      g, [g] { return g->color; }, [g](const hestrel::Color& c) { g->color = c; }, to, duration);
}

std::shared_ptr<FloatTween> Fade(Graphic* g, float alpha, float duration) {
  // Writes alpha alone, so red, green and blue may change meanwhile. A Color tween on the same
  // graphic writes alpha as well, and whichever is shown last wins.
  return Make<float>(
      g, [g] { return g->color.a; }, [g](const float& a) { g->color.a = a; }, alpha, duration);
}

std::shared_ptr<ColorTween> MaterialColor(Material* m, std::string property, hestrel::Color to, float duration) {
  // Getter and setter share one copy of the name, which lasts as long as either of them does.
  auto name = std::make_shared<const std::string>(std::move(property));
  return Make<hestrel::Color>(
      m, [m, name] { return m->GetColor(*name); }, [m, name](const hestrel::Color& c) { m->SetColor(*name, c); }, to,
      duration);
}

}  // namespace hestrel::tweens
