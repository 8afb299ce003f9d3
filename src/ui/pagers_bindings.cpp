/*
 * Registers the page view, the step mover and the drag forwarder with the script runtime. Script
 * functions are wrapped as they enter a C++ callback slot, and reading a slot looks inside the
 * wrapper to hand the same function back. Pointer events cross as shared pointers, because a
 * script may hold one longer than the call that delivered it.
 */
#include "ui/pagers_bindings.h"

#include <exception>
#include <memory>

#include "runtime/core/log.h"
#include "runtime/core/transform.h"
#include "runtime/script/convert.h"
#include "runtime/script/engine_types.h"
#include "runtime/script/type_registry.h"
#include "ui/banners.h"
#include "ui/drag_forwarding.h"
#include "ui/pagers.h"
#include "ui/script_handler.h"

namespace hestrel {

namespace {

using Event = std::shared_ptr<PointerEventData>;

// A handler that scripts call with a pointer event of their own.
template <class C, void (C::*M)(PointerEventData&)>
auto Handler() {
  // The method works on the script's own event object, so changes it makes there are visible to
  // the script. A null event makes the call do nothing.
  return [](C& c, const Event& e) {
    if (e) (c.*M)(*e);
  };
}

// A drag function slot: the script function gets (transform, a copy of the
// event) while it is live. Reading the slot gives the function back.
struct DragCall {
  script::ScriptFunction fn;
  void operator()(Transform* t, PointerEventData& data) const {
    // The event arrives by reference and is valid for this call, so the script gets its own copy
    // that it can keep; what it writes there does not reach the caller's event.
    if (fn.IsAlive()) fn.Call(t, std::make_shared<PointerEventData>(data));
  }
};

DragEx::Func DragFunc(script::ScriptFunction fn) {
  // An empty function must become an empty slot. Wrapped in a DragCall, the slot would test as
  // set.
  if (!fn) return nullptr;
  return DragCall{std::move(fn)};
}

script::ScriptFunction DragScript(const DragEx::Func& slot) {
  // target() matches the exact stored type, so DragFunc has to store a DragCall itself and not a
  // lambda around one. A slot filled from C++ with something else reads as an empty function.
  const DragCall* call = slot.target<DragCall>();
  return call ? call->fn : script::ScriptFunction();
}

}  // namespace

void RegisterPagerBindings(script::TypeRegistry& registry) {
  // Scripts can read the current page but change it through `pageTo` or a drag, which keeps the
  // listeners informed.
  registry.Class<PageView>("Hestrel.PageView")
      .Base<Behaviour>()
      .Method("AddItemEventListener",
              [](PageView& p, script::ScriptFunction fn) { p.AddItemEventListener(WhileLive<int>(std::move(fn))); })
      .Method<&PageView::pageTo>("pageTo")
      .Method("OnBeginDrag", Handler<PageView, &PageView::OnBeginDrag>())
      .Method("OnEndDrag", Handler<PageView, &PageView::OnEndDrag>())
      .Property("OnPageChanged", [](const PageView& p) { return ScriptOf(p.OnPageChanged); },
                [](PageView& p, script::ScriptFunction fn) { p.OnPageChanged = WhileLive<int>(std::move(fn)); })
      .Field("smooting", &PageView::smooting)
      .Field("sensitivity", &PageView::sensitivity)
      .ReadOnlyField("currentPageIndex", &PageView::currentPageIndex);
  registry.Class<ScrollViewMove>("Hestrel.ScrollViewMove")
      .Base<Behaviour>()
      .Method<&ScrollViewMove::MoveRight>("MoveRight")
      .Method<&ScrollViewMove::MoveLeft>("MoveLeft")
      .Field("moveSpeed", &ScrollViewMove::moveSpeed)
      .Property("moveItem", [](const ScrollViewMove& m) { return m.moveItem.get(); },
                [](ScrollViewMove& m, Transform* t) { m.moveItem = t; });
  registry.Class<DragEx>("Hestrel.DragEx")
      .Base<Behaviour>()
      .Method("OnBeginDrag", Handler<DragEx, &DragEx::OnBeginDrag>())
      .Method("OnDrag", Handler<DragEx, &DragEx::OnDrag>())
      .Method("OnEndDrag", Handler<DragEx, &DragEx::OnEndDrag>())
      .Property("func1", [](const DragEx& d) { return DragScript(d.func1); },
                [](DragEx& d, script::ScriptFunction fn) { d.func1 = DragFunc(std::move(fn)); })
      .Property("func2", [](const DragEx& d) { return DragScript(d.func2); },
                [](DragEx& d, script::ScriptFunction fn) { d.func2 = DragFunc(std::move(fn)); })
      .Property("func3", [](const DragEx& d) { return DragScript(d.func3); },
                [](DragEx& d, script::ScriptFunction fn) { d.func3 = DragFunc(std::move(fn)); });
}

}  // namespace hestrel
