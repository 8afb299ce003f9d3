/*
 * Wraps tweens and sequences in chainable handles. The factories check their arguments, convert
 * script units and build a library tween; the members then act on current_ and return the same
 * handle. Exactly one of sequence_ and tweener_ is set and shares its object with current_, and
 * the members meant for one kind do nothing on the other. Fades and tints on a target without a
 * graphic become a plain wait, so a sequence built from them keeps its timing.
 */
#include "ui/tween_handle.h"

#include <stdexcept>
#include <utility>

#include "runtime/core/game_object.h"
#include "runtime/core/transform.h"
#include "runtime/media/renderer.h"
#include "runtime/toolkit/camera.h"
#include "runtime/toolkit/graphic.h"
#include "runtime/tween/shake_tween.h"
#include "runtime/tween/transform_tweens.h"
#include "runtime/tween/tweens.h"

namespace hestrel {
namespace {

// The move, rotate, scale, fade, colour and counting factories go through this; the shakes and the
// cross-fades use the bare duration.
float Padded(float duration) { return duration + TweenHandle::kAddedTime; }

// Members that must reach through an argument fail as the script's error.
template <class T>
T* Need(T* p, const char* what) {
  // Returns the pointer so the check can sit inside the call that uses it; `what` becomes the
  // start of the error text.
  if (!p) throw std::invalid_argument(std::string(what) + " is null");
  return p;
}

// Throws for a null target but returns null for a target without a graphic, a case callers must
// handle.
Graphic* GraphicOf(Transform* target) { return Need(target, "target")->GetComponent<Graphic>(); }

// Script colours run from 0 to 255, alpha included: 51 becomes 0.2.
Color Unit255(const Color& c) { return Color(c.r / 255, c.g / 255, c.b / 255, c.a / 255); }

}  // namespace

// hestrel::Sequence is spelled out because Sequence alone names the factory method here. The
// parameter is copied and then moved, so the copied-to member has to be declared before current_.
TweenHandle::TweenHandle(Private, std::shared_ptr<hestrel::Sequence> sequence)
    : sequence_(sequence), current_(std::move(sequence)) {}

// Single tweens start out linear until Ease changes it; sequences are not given this.
TweenHandle::TweenHandle(Private, std::shared_ptr<Tween> tweener) : tweener_(tweener), current_(std::move(tweener)) {
  current_->SetEase(Ease::Linear);
}

TweenHandle::Ptr TweenHandle::Wrap(std::shared_ptr<Tween> tweener) {
  return std::make_shared<TweenHandle>(Private{}, std::move(tweener));
}

// --- factories ---

void TweenHandle::Init() {
  // These are library-wide defaults, not settings of one handle.
  Tweens::defaults().ignore_time_scale = true;
  Tweens::defaults().update_type = UpdateType::Late;
}

TweenHandle::Ptr TweenHandle::Sequence() { return std::make_shared<TweenHandle>(Private{}, Sequence::Create()); }

// Animates 0 to 0 with an empty setter, so only the time counts. The target is not used and may be
// null.
TweenHandle::Ptr TweenHandle::NoneTo(Transform*, float duration) {
  return Wrap(IntTween::Create([] { return 0; }, [](const int&) {}, 0, Padded(duration)));
}

TweenHandle::Ptr TweenHandle::To(Transform*, int start, int end, float duration, std::function<void(int)> setter) {
  // Shared, so copies of the setter closure agree on the last value reported. It begins at
  // `start`, so counting from 0 to 3 does not report the initial 0, and frames that repeat a
  // number are dropped.
  auto last = std::make_shared<int>(start);
  auto set = [last, setter = std::move(setter)](const int& v) {
    if (v == *last) return;
    *last = v;
    if (setter) setter(v);
  };
  return Wrap(IntTween::Create([start] { return start; }, std::move(set), end, Padded(duration)));
}

TweenHandle::Ptr TweenHandle::MoveTo(Transform* target, Vector3 screen, float duration, Camera* camera) {
  Need(target, "target");
  // The screen point is converted once, when the tween is made; a camera that moves later does not
  // change the destination.
  const Vector3 to = Need(camera, "camera")->ScreenToWorldPoint(screen);
  return Wrap(tweens::Move(target, to, Padded(duration)));
}

TweenHandle::Ptr TweenHandle::MoveBy(Transform* target, Vector3 screen_offset, float duration, Camera* camera) {
  Need(target, "target");
  Need(camera, "camera");
  // Converting the offset alone would give a point in the world. Subtracting the converted screen
  // origin leaves just the displacement.
  const Vector3 by = camera->ScreenToWorldPoint(screen_offset) - camera->ScreenToWorldPoint(Vector3());
  return Wrap(tweens::MoveBy(target, by, Padded(duration)));
}

TweenHandle::Ptr TweenHandle::RotateTo(Transform* target, Vector3 euler, float duration) {
  return Wrap(tweens::Rotate(Need(target, "target"), euler, Padded(duration), RotateMode::FastBeyond360));
}

TweenHandle::Ptr TweenHandle::RotateBy(Transform* target, Vector3 euler, float duration) {
  return Wrap(tweens::RotateBy(Need(target, "target"), euler, Padded(duration), RotateMode::FastBeyond360));
}

TweenHandle::Ptr TweenHandle::LocalRotateTo(Transform* target, Vector3 euler, float duration) {
  return Wrap(tweens::LocalRotate(Need(target, "target"), euler, Padded(duration), RotateMode::Fast));
}

TweenHandle::Ptr TweenHandle::ScaleTo(Transform* target, Vector3 scale, float duration) {
  return Wrap(tweens::Scale(Need(target, "target"), scale, Padded(duration)));
}

TweenHandle::Ptr TweenHandle::ScaleBy(Transform* target, Vector3 scale, float duration) {
  return Wrap(tweens::ScaleBy(Need(target, "target"), scale, Padded(duration)));
}

TweenHandle::Ptr TweenHandle::LocalMoveTo(Transform* target, Vector3 position, float duration) {
  return Wrap(tweens::LocalMove(Need(target, "target"), position, Padded(duration)));
}

TweenHandle::Ptr TweenHandle::LocalMoveBy(Transform* target, Vector3 offset, float duration) {
  return Wrap(tweens::LocalMoveBy(Need(target, "target"), offset, Padded(duration)));
}

TweenHandle::Ptr TweenHandle::FadeTo(Transform* target, int opacity, float duration) {
  Graphic* g = GraphicOf(target);
  // The null target has already thrown in GraphicOf, so this covers only a missing graphic. An
  // opacity of 51 fades to 0.2.
  if (!g) return NoneTo(target, duration);
  return Wrap(tweens::Fade(g, static_cast<float>(opacity) / 255, Padded(duration)));
}

TweenHandle::Ptr TweenHandle::ColorTo(Transform* target, Color color, float duration) {
  Graphic* g = GraphicOf(target);
  if (!g) return NoneTo(target, duration);
  return Wrap(tweens::Color(g, Unit255(color), Padded(duration)));
}

TweenHandle::Ptr TweenHandle::CrossFadeAll(Ptr handle, Transform* target, Color color, bool rgb, float duration) {
  Handle<Transform> root(target);
  // The graphics are gathered when the tween starts, not when it is made, so children added in
  // between are included. The handle covers a target destroyed before then.
  handle->current_->On(TweenEvent::Start, [root, color, rgb, duration] {
    if (!root) return;
    for (Graphic* g : root->gameObject()->GetComponentsInChildren<Graphic>()) {
      if (rgb)
        g->CrossFadeColor(color, duration, false, true);
      else
        g->CrossFadeAlpha(color.a, duration, false);
    }
  });
  return handle;
}

TweenHandle::Ptr TweenHandle::FadeToAll(Transform* target, int opacity, float duration) {
  const float a = static_cast<float>(opacity) / 255;
  // Only the alpha of this colour is used, because `rgb` is false.
  return CrossFadeAll(FadeTo(target, opacity, duration), target, Color(1, 1, 1, a), false, duration);
}

TweenHandle::Ptr TweenHandle::ColorToAll(Transform* target, Color color, float duration) {
  return CrossFadeAll(ColorTo(target, color, duration), target, Unit255(color), true, duration);
}

TweenHandle::Ptr TweenHandle::FadeParticleColor(Transform* target, Color color, float duration) {
  // A missing renderer is an error, while a renderer without a material gives a plain wait.
  auto* renderer = Need(Need(target, "target")->GetComponent<Renderer>(), "renderer");
  Material* material = renderer->material();
  if (!material) return NoneTo(target, duration);
  return Wrap(tweens::MaterialColor(material, "_TintColor", Unit255(color), Padded(duration)));
}

TweenHandle::Ptr TweenHandle::ShakePosition(Transform* target, float duration, Vector3 strength, int vibrato,
                                            float randomness, bool snapping) {
  return Wrap(ShakeTween::Shake(Need(target, "target"), ShakeChannel::Position, duration, strength, vibrato,
                                randomness, snapping));
}

TweenHandle::Ptr TweenHandle::ShakeScale(Transform* target, float duration, float strength, int vibrato,
                                         float randomness) {
  // The single strength is applied to the three axes alike.
  return Wrap(ShakeTween::Shake(Need(target, "target"), ShakeChannel::Scale, duration,
                                Vector3(strength, strength, strength), vibrato, randomness));
}

TweenHandle::Ptr TweenHandle::ShakeRotation(Transform* target, float duration, float strength, int vibrato,
                                            float randomness) {
  return Wrap(ShakeTween::Shake(Need(target, "target"), ShakeChannel::Rotation, duration,
                                Vector3(strength, strength, strength), vibrato, randomness));
}

// --- sequence members ---

TweenHandle::Ptr TweenHandle::Append(const TweenHandle* other) {
  // Checked even when this handle is not a sequence, so a null argument fails either way. Passing
  // current_ lets a sequence be nested in another.
  Need(other, "tween handle");
  if (sequence_) sequence_->Append(other->current_);
  return Self();
}

// Time 0 puts the other tween at the sequence's start, beside whatever is already there.
TweenHandle::Ptr TweenHandle::Insert(const TweenHandle* other) { return InsertTime(0, other); }

TweenHandle::Ptr TweenHandle::InsertTime(float time, const TweenHandle* other) {
  Need(other, "tween handle");
  if (sequence_) sequence_->Insert(time, other->current_);
  return Self();
}

TweenHandle::Ptr TweenHandle::AppendInterval(float time) {
  if (sequence_) sequence_->AppendInterval(time);
  return Self();
}

// --- settings and controls ---

TweenHandle::Ptr TweenHandle::Ease(int ease) {
  // The number is passed on unchecked, so it must be a value of hestrel::Ease. The qualified name
  // is needed because Ease here is this method.
  current_->SetEase(static_cast<hestrel::Ease>(ease));
  return Self();
}

TweenHandle::Ptr TweenHandle::Delay(float seconds) {
  current_->SetDelay(seconds);
  return Self();
}

TweenHandle::Ptr TweenHandle::Loop(int loops, int loop_type) {
  // A sequence takes only the count and ignores loop_type. For a single tween, a type outside 0 to
  // 2 falls back to Restart.
  if (sequence_) {
    sequence_->SetLoops(loops);
  } else {
    const LoopType type = loop_type >= 0 && loop_type <= 2 ? static_cast<LoopType>(loop_type) : LoopType::Restart;
    current_->SetLoops(loops, type);
  }
  return Self();
}

TweenHandle::Ptr TweenHandle::From() {
  // Does nothing on a sequence, which has no tweener_.
  if (tweener_) tweener_->From();
  return Self();
}

TweenHandle::Ptr TweenHandle::SetAutoKill(bool on) {
  current_->SetAutoKill(on);
  return Self();
}

TweenHandle::Ptr TweenHandle::Play() {
  current_->Play();
  return Self();
}

TweenHandle::Ptr TweenHandle::Pause() {
  current_->Pause();
  return Self();
}

TweenHandle::Ptr TweenHandle::Complete() {
  current_->Complete();
  return Self();
}

TweenHandle::Ptr TweenHandle::Rewind() {
  current_->Rewind(true);
  return Self();
}

TweenHandle::Ptr TweenHandle::Restart() {
  current_->Restart(true);
  return Self();
}

TweenHandle::Ptr TweenHandle::Kill(bool complete) {
  current_->Kill(complete);
  return Self();
}

TweenHandle::Ptr TweenHandle::Goto(float time, bool and_play) {
  current_->Goto(time, and_play);
  return Self();
}

bool TweenHandle::IsComplete() const { return current_->IsComplete(); }
bool TweenHandle::IsPlaying() const { return current_->IsPlaying(); }

TweenHandle::Ptr TweenHandle::On(TweenEvent kind, Callback fn) {
  // An empty `fn` is passed on as an empty callback; wrapped in the closure it would throw when
  // called. Holding `self` forms a ring of handle, tween and callback, which lasts until the
  // library drops the callback.
  Ptr self = Self();
  // The closure keeps the handle (and the function) for as long as the
  // library keeps the callback: until the tween is killed.
  current_->On(kind, fn ? std::function<void()>([self, fn] { fn(self); }) : std::function<void()>());
  return self;
}

}  // namespace hestrel
