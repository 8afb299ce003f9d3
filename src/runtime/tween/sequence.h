#pragma once

// A time line of tweens and callbacks, itself a tween: its children move as
// it moves, each from the time it was placed at, with its own delay, ease
// and loops (an endless child counts one loop). Children are taken out of
// the library's own updates. Adding is refused for a killed tween, one that
// is already in a sequence (or holds this one), and once the sequence has
// started (it is locked). Loops restart or go back and forth; the
// incremental type restarts.

#include <functional>
#include <memory>
#include <vector>

#include "runtime/tween/tween.h"

namespace hestrel {

class Sequence : public Tween {
 public:
  // A new empty sequence, in the library.
  static std::shared_ptr<Sequence> Create();

  // Each is false, changing nothing, when refused.
  bool Append(const std::shared_ptr<Tween>& tween);
  bool Insert(float at, const std::shared_ptr<Tween>& tween);
  // At the time of the last tween appended, inserted or joined.
  bool Join(const std::shared_ptr<Tween>& tween);
  bool AppendInterval(float seconds);
  bool AppendCallback(std::function<void()> fn);
  bool InsertCallback(float at, std::function<void()> fn);

  bool locked() const { return started() || !active(); }
  std::size_t size() const { return items_.size(); }

 protected:
  Sequence();
  void Render(float, int) override {}
  void Show(float local, int loop, bool forward, bool fire) override;
  void KillChildren() override;

 private:
  struct Item {
    double at;
    std::shared_ptr<Tween> tween;  // or a callback
    std::function<void()> callback;
  };
  bool CanAdd(const Tween& tween) const;
  bool Place(double at, const std::shared_ptr<Tween>& tween);
  void Drive(double from, double to, bool fire);

  std::vector<Item> items_;
  double end_ = 0;      // where Append places
  double last_at_ = 0;  // where Join places
  double shown_ = -1;   // the position last shown; -1 before the start
  int shown_loop_ = 0;
};

}  // namespace hestrel
