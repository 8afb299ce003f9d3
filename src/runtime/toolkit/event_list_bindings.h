#pragma once

// Scripts reach a control's event lists as objects of their own:
// `button.onClick:AddListener(fn)`, `RemoveListener(fn)`,
// `RemoveAllListeners()`, `Invoke(...)`.

#include <memory>
#include <string>
#include <typeinfo>

#include "runtime/core/component.h"
#include "runtime/script/convert.h"
#include "runtime/script/type_registry.h"
#include "runtime/toolkit/selectable.h"

namespace hestrel {

// Whether two references name one Lua function.
bool SameScriptFunction(const script::ScriptFunction& a, const script::ScriptFunction& b);

// A listener added by a script: calls its function while the function lives.
template <class... A>
struct ScriptListener {
  script::ScriptFunction fn;
  void operator()(A... args) const {
    if (fn.IsAlive()) fn.Call(args...);
  }
};

// What a script holds for one event list. It keeps its control by handle:
// once the control is destroyed every member is a script error.
template <class... A>
class EventListRef {
 public:
  EventListRef(Component& owner, UnityEvent<A...>& list) : owner_(&owner), list_(&list), owner_type_(typeid(owner)) {}

  void AddListener(script::ScriptFunction fn) {
    if (!fn) throw script::ArgError(2, "function expected, got nil");
    List().AddListener(ScriptListener<A...>{std::move(fn)});
  }
  // Removes every listener made from `fn` (nil removes nothing).
  void RemoveListener(script::ScriptFunction fn) {
    if (!fn) return;
    List().RemoveListenersIf([&](const auto& l) {
      auto* s = l.template target<ScriptListener<A...>>();
      return s && SameScriptFunction(s->fn, fn);
    });
  }
  void RemoveAllListeners() { List().RemoveAllListeners(); }
  void Invoke(A... args) { List().Invoke(args...); }

 private:
  UnityEvent<A...>& List() {
    if (!owner_) throw script::DestroyedError(script::ClassOfCpp(owner_type_));
    return *list_;
  }
  Handle<Component> owner_;
  UnityEvent<A...>* list_;
  std::type_index owner_type_;
};

// Registers the script class of one kind of event list.
template <class... A>
void BindEventList(script::TypeRegistry& reg, std::string name) {
  using R = EventListRef<A...>;
  reg.Class<R>(std::move(name))
      .Method("AddListener", &R::AddListener)
      .Method("RemoveListener", &R::RemoveListener)
      .Method("RemoveAllListeners", &R::RemoveAllListeners)
      .Method("Invoke", &R::Invoke);
}

// A read-only property getter giving the control's event list `member`.
template <class C, class... A>
auto EventListOf(UnityEvent<A...> C::*member) {
  return [member](C& c) { return std::make_shared<EventListRef<A...>>(c, c.*member); };
}

}  // namespace hestrel
