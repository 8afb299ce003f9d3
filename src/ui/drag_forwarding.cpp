/*
 * Relays a drag event from one object to others under the pointer, and filters the drag steps of a
 * scroll view. In Pass the object's own function runs first, then a fresh raycast yields the
 * candidates, which are picked by name.
 */
#include "ui/drag_forwarding.h"

#include <exception>
#include <string>
#include <vector>

#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/toolkit/graphic.h"

namespace hestrel {

void DragEx::Pass(const Func& fn, PointerEventData& data, ExecuteEvents::Kind kind) {
  if (!fn) {
    Log::Error("function is nil！");
  } else {
    try {
      fn(transform(), data);
    } catch (const std::exception& e) {
      Log::Error(std::string("DragEx: ") + e.what());  // the event still goes on
    }
  }
  EventSystem* events = EventSystem::current();
  if (!events || forwarding_) return;
  std::vector<RaycastResult> hits;
  events->RaycastAll(data, hits);
  GameObject* current = data.pointerCurrentRaycast.gameObject.get();
  forwarding_ = true;  // an event coming back to this object through a hit is not passed on again
  // A receiver may destroy this component; the handle shows that after each Execute, before the
  // loop or the flag touches a member again.
  Handle<DragEx> self(this);
  for (const RaycastResult& hit : hits) {
    GameObject* go = hit.gameObject.get();
    if (!go || go == gameObject()) continue;
    const std::string& name = go->name();
    if (name == "Container" || (name == "Scroller" && go != current)) ExecuteEvents::Execute(go, data, kind);
    if (!self) return;
  }
  forwarding_ = false;
}

void ScrollViewDragEx::OnDrag(PointerEventData& data) {
  GameObject* current = data.pointerCurrentRaycast.gameObject.get();
  if (!current) return;
  for (Graphic* g : gameObject()->GetComponentsInChildren<Graphic>())
    if (g->gameObject() == current) {
      // Returning at the first match keeps the base step to one per event.
      ScrollRect::OnDrag(data);
      return;
    }
}

}  // namespace hestrel
