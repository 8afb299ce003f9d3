#pragma once

// A tween of one value through a getter and a setter: floats, integers
// (rounded to the nearest), vectors and colours. It reads its start when it
// first starts (after its delay); a from-tween reads it at once and runs from
// the given value back to it. A relative tween's end is an offset from the
// start. Incremental loops go on from where the previous loop ended.

#include <cmath>
#include <functional>
#include <memory>

#include "runtime/core/math.h"
#include "runtime/tween/tween.h"
#include "runtime/tween/tweens.h"

namespace hestrel {

template <class V>
struct TweenMix {
  static V At(const V& start, const V& change, float f) { return start + change * f; }
};
template <>
struct TweenMix<int> {
  static int At(int start, int change, float f) {
    return static_cast<int>(std::lround(static_cast<double>(start) + static_cast<double>(change) * f));
  }
};

template <class V>
class ValueTween : public Tween {
 public:
  using Getter = std::function<V()>;
  using Setter = std::function<void(const V&)>;

  // A new tween from the getter's value to `end`, in the library.
  static std::shared_ptr<ValueTween> Create(Getter get, Setter set, V end, float duration) {
    std::shared_ptr<ValueTween> t(new ValueTween(std::move(get), std::move(set), end, duration));
    Tweens::Add(t);
    return t;
  }

  // Runs from the end value back to the current one; shows the end value at
  // once. Only before the tween starts.
  ValueTween& From() override {
    if (!active() || started() || from_) return *this;
    if (TargetGone()) return *this;
    Capture();
    from_ = true;
    const V current = start_;
    start_ = end_;  // a relative end is already an offset from it
    end_ = current;
    change_ = end_ - start_;
    set_(start_);
    return *this;
  }
  ValueTween& SetRelative(bool on = true) {
    if (active() && !started() && !from_) relative_ = on;
    return *this;
  }

  const V& start_value() const { return start_; }
  const V& end_value() const { return end_; }
  bool is_from() const { return from_; }

 protected:
  ValueTween(Getter get, Setter set, V end, float duration)
      : Tween(duration), get_(std::move(get)), set_(std::move(set)), end_(end) {}

  void Startup() override { Capture(); }
  void Render(float eased, int loop) override {
    set_(TweenMix<V>::At(start_, change_, static_cast<float>(loop) + eased));
  }

 private:
  void Capture() {
    if (captured_) return;
    captured_ = true;
    start_ = get_();
    if (relative_) end_ = start_ + end_;
    change_ = end_ - start_;
  }

  Getter get_;
  Setter set_;
  V start_{};
  V end_;
  V change_{};
  bool captured_ = false;
  bool from_ = false;
  bool relative_ = false;
};

}  // namespace hestrel
