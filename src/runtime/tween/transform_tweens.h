#pragma once

// The tweens of scene placement, of interface graphics and of materials.
// Each is in the
// library at once, with the object (the transform or the graphic) as its
// target. "By" tweens are blendable: each adds its own change to whatever
// the value is at that moment, so several on one object add up.

#include <memory>
#include <string>

#include "runtime/core/math.h"
#include "runtime/tween/value_tween.h"

namespace hestrel {

class Graphic;
class Material;
class Transform;

// How a rotation tween turns: the shortest way to the end rotation; through
// the Euler angles as given (whole turns performed); by the angles about the
// world axes; by the angles about the object's own axes.
enum class RotateMode : int { Fast = 0, FastBeyond360 = 1, WorldAxisAdd = 2, LocalAxisAdd = 3 };

using FloatTween = ValueTween<float>;
using IntTween = ValueTween<int>;
using Vector3Tween = ValueTween<Vector3>;
using ColorTween = ValueTween<Color>;
using TweenPtr = std::shared_ptr<Tween>;

namespace tweens {

// World and local position; `snapping` rounds each coordinate.
std::shared_ptr<Vector3Tween> Move(Transform* t, Vector3 to, float duration, bool snapping = false);
std::shared_ptr<Vector3Tween> LocalMove(Transform* t, Vector3 to, float duration, bool snapping = false);
std::shared_ptr<Vector3Tween> MoveBy(Transform* t, Vector3 by, float duration, bool snapping = false);
std::shared_ptr<Vector3Tween> LocalMoveBy(Transform* t, Vector3 by, float duration, bool snapping = false);

// World or local rotation to Euler angles (the "add" modes: by them).
std::shared_ptr<Tween> Rotate(Transform* t, Vector3 euler, float duration, RotateMode mode = RotateMode::Fast);
std::shared_ptr<Tween> LocalRotate(Transform* t, Vector3 euler, float duration, RotateMode mode = RotateMode::Fast);
// Blendable world rotation by the angles: about the world axes, or the
// object's own with LocalAxisAdd.
std::shared_ptr<Vector3Tween> RotateBy(Transform* t, Vector3 by, float duration,
                                       RotateMode mode = RotateMode::WorldAxisAdd);

std::shared_ptr<Vector3Tween> Scale(Transform* t, Vector3 to, float duration);
std::shared_ptr<Vector3Tween> ScaleBy(Transform* t, Vector3 by, float duration);

// The graphic's own colour, and its alpha alone.
std::shared_ptr<ColorTween> Color(Graphic* g, hestrel::Color to, float duration);
std::shared_ptr<FloatTween> Fade(Graphic* g, float alpha, float duration);

// A colour property of a material ("_TintColor"), the material its target.
std::shared_ptr<ColorTween> MaterialColor(Material* m, std::string property, hestrel::Color to, float duration);

}  // namespace tweens
}  // namespace hestrel
