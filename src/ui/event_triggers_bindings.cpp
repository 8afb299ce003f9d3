/*
 * Registers the pointer event record, the listener and the two trigger components with the script
 * type registry. A script function assigned to a trigger's delegate property is converted by
 * DelegateSlot::Set and stored in the C++ field as a Thunk, which the component later calls like
 * any other delegate. Reading the property goes through DelegateSlot::Get, which finds that Thunk
 * again and returns the script's own value. PointerEventListener works differently: its properties
 * can only be written, and ScriptListener wraps their functions.
 */
#include "ui/event_triggers_bindings.h"

#include <exception>
#include <memory>
#include <string>

#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/transform.h"
#include "runtime/script/convert.h"
#include "runtime/script/engine_types.h"
#include "runtime/script/type_registry.h"
#include "runtime/toolkit/pointer_event_listener.h"
#include "runtime/toolkit/pointer_event_listener_bindings.h"
#include "ui/event_triggers.h"

namespace hestrel {

namespace {

using script::Value;

// A delegate field as scripts see it: reading it gives back what the script
// stored. A failing script function is logged under `name`, so the other
// handlers of the same event still run.
template <class... A>
struct DelegateSlot {
  using Fn = std::function<void(A...)>;
  // Held through a shared pointer, so copying the delegate, as OnContact does before each call,
  // copies neither the script value nor the function.
  struct Entry {
    Value value;
    Fn fn;
    std::string name;
  };
  // A named type rather than a lambda, because Get has to ask the std::function for exactly this
  // target type.
  struct Thunk {
    std::shared_ptr<Entry> entry;
    void operator()(A... a) const {
      try {
        entry->fn(a...);
      } catch (const std::exception& e) {
        Log::Error(entry->name + ": " + e.what());
      }
    }
  };
  static Value Get(const Fn& slot) {
    // A delegate set from C++ holds another target type, so a script reads it as an empty value,
    // just like an unset one.
    if (const Thunk* t = slot.template target<Thunk>()) return t->entry->value;
    return {};
  }
  static void Set(Fn& slot, const Value& v, std::string name) {
    if (v.is_nil()) {
      slot = nullptr;
      return;
    }
    // Conversion comes before the assignment, so if it throws, the slot keeps its former delegate.
    // The original value is stored beside the converted function for Get to return.
    Fn fn = script::Convert<Fn>::FromValue(v, 1);
    slot = Thunk{std::make_shared<Entry>(Entry{v, std::move(fn), std::move(name)})};
  }
};

using TouchSlot = DelegateSlot<GameObject*>;
using ContactSlot = DelegateSlot<GameObject*, GameObject*>;

// Written after a dot in the registration chain. NAME serves three times: as the property name, in
// the setter set_NAME and as the name given to ScriptListener.
#define HESTREL_LISTENER(NAME)                                                              \
  WriteOnly(#NAME, [](PointerEventListener& l, script::ScriptFunction fn) {                \
    l.set_##NAME(ScriptListener(std::move(fn), #NAME));                                           \
  })

// NAME must be both the field's name and the script's name for it. The log name is built from the
// component's type, so a failure in onClick of the touch trigger is logged under
// "TouchTriggerUtility.onClick".
#define HESTREL_DELEGATE(CLASS, SLOT, NAME)                                                 \
  Property(                                                                                 \
      #NAME, [](const CLASS& c) { return SLOT::Get(c.NAME); },                              \
      [](CLASS& c, const Value& v) { SLOT::Set(c.NAME, v, c.TypeName() + "." #NAME); })

// The handler members take an event; scripts may leave it out.
template <void (TouchTriggerUtility::*M)(PointerEventData&)>
void Handler(TouchTriggerUtility& t, const std::shared_ptr<PointerEventData>& data) {
  // Stands in for a missing event and lives only for this call, so a handler bound here must not
  // keep a reference to it.
  PointerEventData none;
  (t.*M)(data ? *data : none);
}

}  // namespace

void RegisterEventTriggerBindings(script::TypeRegistry& registry) {
  // pointerPress and pointerEnter have a getter only, which unwraps the stored handle to the
  // object.
  registry.Class<PointerEventData>("Hestrel.PointerEventData")
      .Field("pointerId", &PointerEventData::pointerId)
      .Field("position", &PointerEventData::position)
      .Field("delta", &PointerEventData::delta)
      .Field("pressPosition", &PointerEventData::pressPosition)
      .Field("dragging", &PointerEventData::dragging)
      .Field("clickCount", &PointerEventData::clickCount)
      .Property("pointerPress", [](const PointerEventData& d) { return d.pointerPress.get(); })
      .Property("pointerEnter", [](const PointerEventData& d) { return d.pointerEnter.get(); });

  registry.Class<PointerEventListener>("Hestrel.PointerEventListener")
      .Base<Behaviour>()
      .HESTREL_LISTENER(onClick)
      .HESTREL_LISTENER(onDown)
      .HESTREL_LISTENER(onUp)
      .HESTREL_LISTENER(onExit)
      .HESTREL_LISTENER(onDrag)
      .HESTREL_LISTENER(onBeginDrag)
      .HESTREL_LISTENER(onEndDrag)
      .HESTREL_LISTENER(onMove);

  using T = TouchTriggerUtility;
  // The handler methods are bound as well, so a script can raise an event itself: calling
  // OnPointerClick without an argument runs onClick with the component's object.
  registry.Class<T>("Hestrel.TouchTriggerUtility")
      .Base<Behaviour>()
      .StaticMethod("Get", [](Transform* trans) { return T::Get(trans); })
      .HESTREL_DELEGATE(T, TouchSlot, onClick)
      .HESTREL_DELEGATE(T, TouchSlot, onDown)
      .HESTREL_DELEGATE(T, TouchSlot, onUp)
      .HESTREL_DELEGATE(T, TouchSlot, onEnter)
      .HESTREL_DELEGATE(T, TouchSlot, onExit)
      .HESTREL_DELEGATE(T, TouchSlot, onDrag)
      .Method("OnPointerClick", &Handler<&T::OnPointerClick>)
      .Method("OnDrag", &Handler<&T::OnDrag>)
      .Method("OnPointerDown", &Handler<&T::OnPointerDown>)
      .Method("OnPointerUp", &Handler<&T::OnPointerUp>)
      .Method("OnPointerEnter", &Handler<&T::OnPointerEnter>)
      .Method("OnPointerExit", &Handler<&T::OnPointerExit>);
  registry.Delegate<void(GameObject*)>("Hestrel.TouchTriggerUtility.VoidDelegate");

  using C = CollisionTriggerUtility;
  // ContactSlot is needed here because these delegates take two objects, the component's own and
  // the other one, where the touch delegates take one.
  registry.Class<C>("Hestrel.CollisionTriggerUtility")
      .Base<Behaviour>()
      .StaticMethod("Get", [](Transform* trans) { return C::Get(trans); })
      .HESTREL_DELEGATE(C, ContactSlot, onTriggerEnter2D)
      .HESTREL_DELEGATE(C, ContactSlot, onTriggerExit2D)
      .HESTREL_DELEGATE(C, ContactSlot, onTriggerStay2D)
      .HESTREL_DELEGATE(C, ContactSlot, onCollisionEnter2D)
      .HESTREL_DELEGATE(C, ContactSlot, onCollisionExit2D)
      .HESTREL_DELEGATE(C, ContactSlot, onCollisionStay2D)
      .HESTREL_DELEGATE(C, ContactSlot, onTriggerEnter)
      .HESTREL_DELEGATE(C, ContactSlot, onTriggerExit)
      .HESTREL_DELEGATE(C, ContactSlot, onTriggerStay)
      .HESTREL_DELEGATE(C, ContactSlot, onCollisionEnter)
      .HESTREL_DELEGATE(C, ContactSlot, onCollisionExit)
      .HESTREL_DELEGATE(C, ContactSlot, onCollisionStay);
  registry.Delegate<void(GameObject*, GameObject*)>("Hestrel.CollisionTriggerUtility.VoidDelegate");
}

#undef HESTREL_LISTENER
#undef HESTREL_DELEGATE

}  // namespace hestrel
