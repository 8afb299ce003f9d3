/*
 * Plays tweens and callbacks on one time line. Adding an item stores its time and stretches the
 * duration; Show turns the local time into a position on the line, and Drive carries the items
 * from the last shown position to the new one. shown_ links one call to the next and decides which
 * callbacks have been passed.
 */
#include "runtime/tween/sequence.h"

#include <algorithm>

#include "runtime/core/report.h"
#include "runtime/tween/tweens.h"

namespace hestrel {

Sequence::Sequence() : Tween(0) { SetEase(Ease::Linear); }

std::shared_ptr<Sequence> Sequence::Create() {
  std::shared_ptr<Sequence> s(new Sequence());
  Tweens::Add(s);
  return s;
}

bool Sequence::CanAdd(const Tween& tween) const {
  if (locked() || !tween.active() || tween.IsNested()) return false;
  // Walks up through the enclosing sequences, this one included, so a sequence can't come to hold
  // itself: if A holds B, adding A to B is refused.
  for (const Tween* t = this; t; t = t->parent_)
    if (t == &tween) return false;
  return true;
}

bool Sequence::Place(double at, const std::shared_ptr<Tween>& tween) {
  if (!tween || !CanAdd(*tween)) return false;
  tween->parent_ = this;
  items_.push_back({at, tween, nullptr});
  last_at_ = at;
  // The span is read once, here. After appending 2 seconds and joining 3, both at time 0, end_ is
  // 3 and the next Append lands there.
  end_ = std::max(end_, at + tween->Span());
  set_duration(static_cast<float>(end_));
  return true;
}

bool Sequence::Append(const std::shared_ptr<Tween>& tween) { return Place(end_, tween); }
bool Sequence::Insert(float at, const std::shared_ptr<Tween>& tween) { return Place(std::max(0.0f, at), tween); }
bool Sequence::Join(const std::shared_ptr<Tween>& tween) { return Place(last_at_, tween); }

bool Sequence::AppendInterval(float seconds) {
  if (locked()) return false;
  // last_at_ stays, so a Join after an interval still lines up with the last tween placed.
  end_ += std::max(0.0f, seconds);
  set_duration(static_cast<float>(end_));
  return true;
}

bool Sequence::AppendCallback(std::function<void()> fn) { return InsertCallback(static_cast<float>(end_), std::move(fn)); }

bool Sequence::InsertCallback(float at, std::function<void()> fn) {
  if (locked() || !fn) return false;
  items_.push_back({std::max(0.0f, at), nullptr, std::move(fn)});
  end_ = std::max(end_, static_cast<double>(at));
  set_duration(static_cast<float>(end_));
  return true;
}

void Sequence::Show(float local, int loop, bool, bool fire) {
  const float d = duration();
  float p = d > 0 ? local / d : 1.0f;
  const bool back = loop_type() == LoopType::Yoyo && loop % 2 == 1;
  // Odd yoyo loops run backwards: with linear ease and a duration of 4, local time 1 shows
  // position 3.
  if (back) p = 1 - p;
  const double pos = static_cast<double>(EaseValue(ease(), p)) * d;
  if (loop != shown_loop_ && !back && shown_ >= 0) {
    // A restarting loop: back to the start without a sound, then forward.
    Drive(shown_, 0, false);
    // Below zero rather than at it, so that a callback placed at time 0 counts as passed again in
    // the new loop.
    shown_ = -1;
  }
  shown_loop_ = loop;
  Drive(shown_, pos, fire);
  shown_ = pos;
}

void Sequence::Drive(double from, double to, bool fire) {
  auto visit = [&](const Item& item) {
    if (item.tween) {
      item.tween->DriveFromParent(to - item.at, fire);
    } else if (fire && ((from < item.at && item.at <= to) || (to <= item.at && item.at < from))) {
      // The copy outlives the item, which is destroyed if the callback kills the sequence.
      auto fn = item.callback;
      detail::Guarded("sequence callback", fn);
    }
  };
  // Children are shown in the order the time line passes them.
  // A callback may kill the sequence, which lets go of its items.
  if (to >= from) {
    // Indices are checked against the size on each pass because a callback can empty items_ in the
    // middle of the loop.
    for (std::size_t i = 0; i < items_.size() && active(); ++i) visit(items_[i]);
  } else {
    for (std::size_t i = items_.size(); i-- > 0 && i < items_.size() && active();) visit(items_[i]);
  }
}

void Sequence::KillChildren() {
  for (Item& item : items_)
    if (item.tween) item.tween->KillQuietly();
  items_.clear();
}

}  // namespace hestrel
