/*
 * Exposes the effect and animator players, and the component that forwards clip events, to
 * scripts. Each play method is bound through a small lambda that turns the two script functions
 * into native callbacks and passes the rest of its arguments on unchanged. The start function is
 * wrapped so that its error surfaces in the script's own call, the completion function so that its
 * error is logged. Nothing here catches what the manager throws, so a template that cannot be
 * loaded reaches the script layer as an exception.
 */
#include "ui/animator_manager_bindings.h"

#include <string>

#include "runtime/core/transform.h"
#include "runtime/media/animator.h"
#include "runtime/script/convert.h"
#include "runtime/script/engine_types.h"
#include "runtime/script/type_registry.h"
#include "ui/animator_manager.h"
#include "ui/script_callback_bindings.h"

namespace hestrel {
namespace {

using M = AnimatorManager;

// A start function runs inside the script's call: its error is that call's.
// A completion function runs in a frame step: its error is logged, and the
// effect is still unregistered and destroyed.
EffectFunction Now(script::ScriptFunction fn) { return CallbackOf<GameObject*>(std::move(fn)); }
// Every play method below wraps its `complete` with this one. Swapping it with Now would let a
// script error escape into the frame step that runs the completion, where no script call is
// waiting for it.
EffectFunction Later(script::ScriptFunction fn) {
  return LoggedCallbackOf<GameObject*>(std::move(fn), "AnimatorManager: the completion function failed");
}

}  // namespace

void RegisterAnimatorManagerBindings(script::TypeRegistry& registry) {
  using script::ScriptFunction;
  // Scripts can build a manager of their own or use and replace the shared `inst`. Each manager
  // has its own registry, so effects played through one are not found by IsEffectActive on
  // another.
  registry.Class<AnimatorManager>("Hestrel.AnimatorManager")
      .Ctor<>()
      .StaticField("inst", &M::inst)
      .Method("LoadEffect", [](M& m, const std::string& bundle, const std::string& name) { return m.LoadEffect(bundle, name); })
      .Method("PlayEffect", [](M& m, const std::string& bundle, const std::string& name, ScriptFunction start,
                               ScriptFunction complete) {
        return m.PlayEffect(bundle, name, Now(std::move(start)), Later(std::move(complete)));
      })
      .Method("DDZPlayEffect", [](M& m, const std::string& bundle, const std::string& name, float seconds,
                                  ScriptFunction start, ScriptFunction complete) {
        return m.DDZPlayEffect(bundle, name, seconds, Now(std::move(start)), Later(std::move(complete)));
      })
      .Method("PlayEffectKeepAlive", [](M& m, const std::string& bundle, const std::string& name, ScriptFunction start,
                                        ScriptFunction complete, bool keepAlive) {
        return m.PlayEffectKeepAlive(bundle, name, Now(std::move(start)), Later(std::move(complete)), keepAlive);
      })
      .Method("IsEffectActive", [](const M& m, const std::string& key) { return m.IsEffectActive(key); })
      .Method("IsEffectActive", [](const M& m) { return m.IsEffectActive(""); })
      .Method("LoadAnimator", [](M& m, const std::string& bundle, const std::string& name) { return m.LoadAnimator(bundle, name); })
      .Method("PlayAnimator", [](M& m, const std::string& bundle, const std::string& name, ScriptFunction start,
                                 ScriptFunction complete) {
        return m.PlayAnimator(bundle, name, Now(std::move(start)), Later(std::move(complete)));
      })
      .Method("PlayAnimator_Complete", [](M& m, const std::string& bundle, const std::string& name,
                                          ScriptFunction start, ScriptFunction complete) {
        return m.PlayAnimator_Complete(bundle, name, Now(std::move(start)), Later(std::move(complete)));
      })
      .Method("StopAnimator", [](M& m, const std::string& key) { m.StopAnimator(key); });
  // Unlike the manager, this class is given no constructor here: it is a component and lives on an
  // object.
  registry.Class<Elf_AnimatorEventHandle>("Hestrel.Elf_AnimatorEventHandle")
      .Base<Behaviour>()
      .Method("SetHandleEventFun",
              [](Elf_AnimatorEventHandle& h, ScriptFunction fn) {
                // Wrapped without logging, as start functions are, so an error in the script
                // function travels on to the caller of HandleEvent.
                h.SetHandleEventFun(CallbackOf<const std::string&>(std::move(fn)));
              })
      .Method("HandleEvent", [](Elf_AnimatorEventHandle& h, const std::string& name) { h.HandleEvent(name); });
}

}  // namespace hestrel
