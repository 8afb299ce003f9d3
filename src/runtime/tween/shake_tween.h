#pragma once

// Shakes and punches of a transform's local position, rotation (Euler
// angles) or scale: the value leaves its start along a chain of offsets, one
// for each of `vibrato` per second (at least two), and comes back to the
// start at the end. A shake's offsets point at random (the runtime's seeded
// source), each within `randomness` degrees of the way back from the
// previous one, and shrink toward the end with `fade_out`; a punch swings
// along its vector, back by `elasticity` each time, and dies out.

#include <memory>
#include <vector>

#include "runtime/core/math.h"
#include "runtime/tween/tween.h"

namespace hestrel {

class Transform;

enum class ShakeChannel : int { Position, Rotation, Scale };

class ShakeTween : public Tween {
 public:
  static std::shared_ptr<ShakeTween> Shake(Transform* t, ShakeChannel channel, float duration, Vector3 strength,
                                           int vibrato = 10, float randomness = 90, bool snapping = false,
                                           bool fade_out = true);
  static std::shared_ptr<ShakeTween> Punch(Transform* t, ShakeChannel channel, Vector3 punch, float duration,
                                           int vibrato = 10, float elasticity = 1);

  // The offsets from the start, first and last zero.
  const std::vector<Vector3>& offsets() const { return offsets_; }

 protected:
  ShakeTween(Transform* t, ShakeChannel channel, float duration, std::vector<Vector3> offsets, bool snapping);
  void Startup() override;
  void Render(float eased, int loop) override;

 private:
  Transform* transform_;
  ShakeChannel channel_;
  std::vector<Vector3> offsets_;
  bool snapping_;
  Vector3 base_;
};

}  // namespace hestrel
