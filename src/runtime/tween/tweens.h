#pragma once

// The tween library: its defaults, the live tweens and their updates from the
// frame pump, and the calls by target. Tweens made before a world exists, or
// in an earlier world, do not move; a new world starts with none.
// Main thread only.

#include <cstddef>
#include <memory>

#include "runtime/tween/ease.h"
#include "runtime/tween/tween.h"

namespace hestrel {

// What a new tween starts with. Changing them changes tweens made afterwards.
struct TweenDefaults {
  Ease ease = Ease::OutQuad;
  LoopType loop_type = LoopType::Restart;
  bool auto_kill = true;
  UpdateType update_type = UpdateType::Normal;
  bool ignore_time_scale = false;
};

class Tweens {
 public:
  static TweenDefaults& defaults();
  static void ResetDefaults() { defaults() = TweenDefaults{}; }

  // Takes a new tween into the current world's updates (the factories call it).
  static void Add(std::shared_ptr<Tween> tween);

  // The calls by target, over the tweens outside sequences; each gives how
  // many tweens it changed.
  static int Kill(const Object* target, bool complete = false);
  static int Pause(const Object* target);
  static int Play(const Object* target);
  static int Complete(const Object* target);
  static int KillAll(bool complete = false);

  // Live tweens outside sequences.
  static std::size_t Count();
  static std::size_t PlayingCount();

  // One update pass of the tweens of that type by these deltas, as the frame
  // pump runs it (benchmarks drive it directly).
  static void Update(UpdateType type, double delta, double unscaled_delta);
};

}  // namespace hestrel
