/*
 * Publishes TweenHandle to scripts as one chain of registrations on the type registry. Most
 * entries bind a member directly; a lambda stands in where a script function has to become a
 * std::function, where an argument changes type, or where a shorter overload is offered. The event
 * setters share one path: SetCallback wraps the script function with Callback and passes the
 * result to TweenHandle::On. Wrapped functions are checked for life at the moment of each call,
 * because a tween can still be running after its script function has gone.
 */
#include "ui/tween_handle_bindings.h"

#include "runtime/core/report.h"
#include "runtime/core/transform.h"
#include "runtime/script/convert.h"
#include "runtime/script/engine_types.h"
#include "runtime/script/type_registry.h"
#include "runtime/toolkit/camera.h"
#include "ui/tween_handle.h"

namespace hestrel {
namespace {

using H = TweenHandle;
using Ptr = TweenHandle::Ptr;

// Called with the handle while the function is live; its error is logged
// by the library and the tween goes on.
H::Callback Callback(script::ScriptFunction fn) {
  // No function gives an empty Callback rather than a wrapper around nothing, so On can tell the
  // two apart.
  if (!fn) return nullptr;
  return [fn](const Ptr& self) {
    // The wrapper holds its own copy of fn and tests it on each event; once the function is dead
    // the event passes silently.
    if (fn.IsAlive()) fn.Call(self);
  };
}

// The event is a template argument, so each instantiation is a plain function of handle and script
// function whose address can be registered like a member.
template <TweenEvent Kind>
Ptr SetCallback(H& h, script::ScriptFunction fn) {
  return h.On(Kind, Callback(std::move(fn)));
}

}  // namespace

void RegisterTweenHandleBindings(script::TypeRegistry& registry) {
  // A name registered twice is an overload with another parameter list. Loop needs lambdas because
  // a default argument is not part of a function's type, so the one-argument form calls
  // Loop(loops) and gets loop_type 0.
  registry.Class<TweenHandle>("Hestrel.TweenHandle")
      .StaticMethod<&H::Init>("Init")
      .StaticMethod<&H::Sequence>("Sequence")
      .StaticMethod<&H::NoneTo>("NoneTo")
      .StaticMethod("To",
                    [](Transform* target, int start, int end, float duration, script::ScriptFunction setter) {
                      // Stays empty when the script passes no setter, and To then receives an
                      // empty function.
                      std::function<void(int)> set;
                      if (setter)
                        set = [setter](int v) {
                          // The tween keeps running after the setter dies; the remaining values
                          // are dropped.
                          if (!setter.IsAlive()) return;
                          detail::Guarded("TweenHandle.To setter", [&] { setter.Call(v); });
                        };
                      return H::To(target, start, end, duration, std::move(set));
                    })
      .StaticMethod<&H::MoveTo>("MoveTo")
      .StaticMethod<&H::MoveBy>("MoveBy")
      .StaticMethod<&H::RotateTo>("RotateTo")
      .StaticMethod<&H::RotateBy>("RotateBy")
      .StaticMethod<&H::LocalRotateTo>("LocalRotateTo")
      .StaticMethod<&H::ScaleTo>("ScaleTo")
      .StaticMethod<&H::ScaleBy>("ScaleBy")
      .StaticMethod<&H::LocalMoveTo>("LocalMoveTo")
      .StaticMethod<&H::LocalMoveBy>("LocalMoveBy")
      .StaticMethod<&H::FadeTo>("FadeTo")
      .StaticMethod<&H::FadeToAll>("FadeToAll")
      .StaticMethod<&H::ColorTo>("ColorTo")
      .StaticMethod<&H::ColorToAll>("ColorToAll")
      .StaticMethod<&H::FadeParticleColor>("FadeParticleColor")
      .StaticMethod("ShakePosition",
                    [](Transform* t, float duration, float strength, int vibrato, float randomness, bool snapping) {
                      // One strength is spread over the three axes, so 5 shakes by (5, 5, 5); the
                      // overload registered next takes a vector.
                      return H::ShakePosition(t, duration, Vector3(strength, strength, strength), vibrato,
                                              randomness, snapping);
                    })
      .StaticMethod("ShakePosition", &H::ShakePosition)
      .StaticMethod<&H::ShakeScale>("ShakeScale")
      .StaticMethod<&H::ShakeRotation>("ShakeRotation")
      .Method("Append", [](H& h, H* other) { return h.Append(other); })
      .Method("Insert", [](H& h, H* other) { return h.Insert(other); })
      .Method("InsertTime", [](H& h, float time, H* other) { return h.InsertTime(time, other); })
      .Method<&H::AppendInterval>("AppendInterval")
      .Method<&H::Ease>("Ease")
      .Method<&H::Delay>("Delay")
      .Method("Loop", [](H& h, int loops) { return h.Loop(loops); })
      .Method("Loop", [](H& h, int loops, int type) { return h.Loop(loops, type); })
      .Method<&H::From>("From")
      .Method<&H::SetAutoKill>("SetAutoKill")
      .Method<&H::Play>("Play")
      .Method<&H::Pause>("Pause")
      .Method<&H::Complete>("Complete")
      .Method<&H::Rewind>("Rewind")
      .Method<&H::Restart>("Restart")
      .Method<&H::Kill>("Kill")
      .Method<&H::Goto>("Goto")
      .Method<&H::IsComplete>("IsComplete")
      .Method<&H::IsPlaying>("IsPlaying")
      .Method("OnUpdate", &SetCallback<TweenEvent::Update>)
      .Method("OnComplete", &SetCallback<TweenEvent::Complete>)
      .Method("OnStepComplete", &SetCallback<TweenEvent::StepComplete>)
      .Method("OnStart", &SetCallback<TweenEvent::Start>)
      .Method("OnKill", &SetCallback<TweenEvent::Kill>)
      .Method("OnPause", &SetCallback<TweenEvent::Pause>)
      .Method("OnPlay", &SetCallback<TweenEvent::Play>)
      .Method("OnRewind", &SetCallback<TweenEvent::Rewind>);
}

}  // namespace hestrel
