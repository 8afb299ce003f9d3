#include "runtime/tween/tweens.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "runtime/core/report.h"
#include "runtime/core/world.h"

namespace hestrel {
namespace {

struct Library {
  // What the tweens' callbacks hold (handles, script functions) goes with them.
  ~Library() {
    for (auto& t : live) t->Discard();
  }
  std::vector<std::shared_ptr<Tween>> live;
  World* world = nullptr;
  // Held by the world's frame hooks: it expires with that world, so a new
  // world at the same address is still told apart.
  std::weak_ptr<void> world_token;
  int passes = 0;  // update passes under way
};

Library& Lib() {
  static Library lib;
  return lib;
}

// The world that ran them is gone: so are the objects their callbacks knew.
void Drop(Library& lib) {
  if (lib.passes > 0) return;  // not under a running pass
  auto old = std::move(lib.live);
  lib.live.clear();
  for (auto& t : old) t->Discard();
}

// Follows the current world: the tweens of an earlier one are killed and the
// new one gets the hooks that update the library.
void Attach(Library& lib) {
  World* w = World::current();
  if (w == lib.world && !lib.world_token.expired()) return;
  Drop(lib);
  lib.world = w;
  lib.world_token.reset();
  if (!w) return;
  auto token = std::make_shared<int>(0);
  lib.world_token = token;
  auto hook = [token, w](UpdateType type, bool fixed) {
    return [token, w, type, fixed] {
      const FrameTime& ft = w->time();
      if (fixed) {
        // Fixed steps have no unscaled length of their own; by the time scale.
        const double scale = ft.time_scale > 0 ? ft.time_scale : 1;
        Tweens::Update(type, ft.fixed_delta_time, ft.fixed_delta_time / scale);
      } else {
        Tweens::Update(type, ft.delta_time, ft.unscaled_delta_time);
      }
    };
  };
  w->AddFrameHook(FramePhase::Update, hook(UpdateType::Normal, false));
  w->AddFrameHook(FramePhase::LateUpdate, hook(UpdateType::Late, false));
  w->AddFrameHook(FramePhase::FixedStep, hook(UpdateType::Fixed, true));
}

bool Listed(const std::shared_ptr<Tween>& t) { return t->active() && !t->IsNested(); }

template <class Fn>
int ForTarget(const Object* target, Fn&& fn) {
  if (!target) return 0;
  auto snapshot = Lib().live;  // the calls fire callbacks, which may add or kill
  int n = 0;
  for (auto& t : snapshot)
    if (Listed(t) && t->has_target() && t->target().get() == target && fn(*t)) ++n;
  return n;
}

}  // namespace

TweenDefaults& Tweens::defaults() {
  static TweenDefaults d;
  return d;
}

void Tweens::Add(std::shared_ptr<Tween> tween) {
  if (!tween) return;
  Library& lib = Lib();
  Attach(lib);
  lib.live.push_back(std::move(tween));
}

int Tweens::Kill(const Object* target, bool complete) {
  return ForTarget(target, [complete](Tween& t) {
    t.Kill(complete);
    return true;
  });
}

int Tweens::Pause(const Object* target) {
  return ForTarget(target, [](Tween& t) {
    const bool was = t.IsPlaying();
    t.Pause();
    return was;
  });
}

int Tweens::Play(const Object* target) {
  return ForTarget(target, [](Tween& t) {
    const bool was = t.IsPlaying();
    t.Play();
    return !was && t.IsPlaying();
  });
}

int Tweens::Complete(const Object* target) {
  return ForTarget(target, [](Tween& t) {
    const bool was = t.IsComplete();
    t.Complete();
    return !was && t.IsComplete();
  });
}

int Tweens::KillAll(bool complete) {
  auto snapshot = Lib().live;
  int n = 0;
  for (auto& t : snapshot)
    if (Listed(t)) {
      t->Kill(complete);
      ++n;
    }
  if (Lib().passes == 0) std::erase_if(Lib().live, [](const auto& t) { return !Listed(t); });
  return n;
}

std::size_t Tweens::Count() {
  const auto& live = Lib().live;
  return static_cast<std::size_t>(std::count_if(live.begin(), live.end(), Listed));
}

std::size_t Tweens::PlayingCount() {
  const auto& live = Lib().live;
  return static_cast<std::size_t>(
      std::count_if(live.begin(), live.end(), [](const auto& t) { return Listed(t) && t->IsPlaying(); }));
}

void Tweens::Update(UpdateType type, double delta, double unscaled_delta) {
  Library& lib = Lib();
  ++lib.passes;
  // Tweens added during the pass are appended and wait for the next pass.
  const std::size_t n = lib.live.size();
  for (std::size_t i = 0; i < n; ++i) {
    // The list keeps it until the pass ends, even when a callback kills it.
    Tween* t = lib.live[i].get();
    if (!t->active() || t->IsNested() || t->update_type() != type) continue;
    detail::Guarded("tween", [&] { t->Step(t->ignore_time_scale() ? unscaled_delta : delta); });
  }
  if (--lib.passes == 0) std::erase_if(lib.live, [](const auto& t) { return !Listed(t); });
}

}  // namespace hestrel
