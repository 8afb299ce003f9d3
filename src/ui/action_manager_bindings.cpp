/*
 * Exposes ActionManager to scripts. Members that take a completion go through small adapters,
 * which turn the script function into a native one; the others are bound directly.
 */
#include "ui/action_manager_bindings.h"

#include "runtime/core/transform.h"
#include "runtime/script/convert.h"
#include "runtime/script/engine_types.h"
#include "runtime/script/type_registry.h"
#include "runtime/toolkit/image.h"
#include "ui/action_manager.h"

namespace hestrel {
namespace {

using A = ActionManager;

// Called with no arguments, only while the function is live.
A::Done Done(script::ScriptFunction fn) {
  // Returns an empty Done rather than a wrapper around nothing, so the manager's `if (done)` tests
  // still work.
  if (!fn) return nullptr;
  return [fn] {
    // Tested when the tween ends, not when it starts, since the function may have gone in between.
    if (fn.IsAlive()) fn.Call();
  };
}

// The member is a template argument, so each instance is a plain function whose parameters the
// registry can read; MoveTo, ScaleTo and RotateTo share this signature.
template <void (A::*F)(Transform*, Vector3, float, A::Done)>
void WithDone(A& a, Transform* t, Vector3 v, float duration, script::ScriptFunction fn) {
  (a.*F)(t, v, duration, Done(std::move(fn)));
}

}  // namespace

void RegisterActionManagerBindings(script::TypeRegistry& registry) {
  registry.Class<ActionManager>("Hestrel.ActionManager")
      .Ctor<>()
      .StaticField("inst", &A::inst)
      .Method("UIFadeOut",
              [](A& a, const std::string& path, float duration, script::ScriptFunction fn) {
                a.UIFadeOut(path, duration, Done(std::move(fn)));
              })
      .Method<&A::Pause>("Pause")
      .Method("MoveTo", &WithDone<&A::MoveTo>)
      .Method("ScaleTo", &WithDone<&A::ScaleTo>)
      .Method("RotateTo", &WithDone<&A::RotateTo>)
      .Method("FadeTo",
              [](A& a, Transform* t, int opacity, float duration, script::ScriptFunction fn) {
                a.FadeTo(t, opacity, duration, Done(std::move(fn)));
              })
      .Method<&A::SetAlpha>("SetAlpha")
      .Method<&A::SetBtnEnable>("SetBtnEnable")
      .Method<&A::SetBtnCompEnable>("SetBtnCompEnable")
      .Method<&A::GetBattery>("GetBattery")
      .Method<&A::PlayShakeEff>("PlayShakeEff");
}

}  // namespace hestrel
