/*
 * Two listeners that do more than forward their event: one filters clicks, the other moves its
 * object by the pointer's step before calling.
 */
#include "runtime/toolkit/pointer_event_listener.h"

#include "runtime/toolkit/camera.h"
#include "runtime/toolkit/rect_transform.h"
#include "runtime/toolkit/selectable.h"

namespace hestrel {

void OnClickFunc::Awake() {
  selectable_ = GetComponent<Selectable>();
  // Remembered so that a selectable destroyed later blocks clicks, while an object that had none
  // at Awake accepts them.
  had_selectable_ = selectable_.alive();
}

void OnClickFunc::OnPointerClick(PointerEventData& data) {
  if (data.dragging) return;
  if (had_selectable_) {
    Selectable* s = selectable_.get();
    if (!s || !s->enabled() || !s->interactable()) return;
  }
  OnFunc(data);
}

void OnMoveFunc::OnDrag(PointerEventData& data) {
  Camera* cam = data.pressEventCamera.get();
  auto toWorld = [&](Vector2 screen) {
    return cam ? cam->ScreenToWorldPoint(Vector3(screen.x, screen.y, 0)) : Vector3(screen.x, screen.y, 0);
  };
  // Both ends are converted, so the object moves by the world-space difference and keeps its
  // offset from the pointer.
  Vector3 from = toWorld(data.position - data.delta), to = toWorld(data.position);
  transform()->set_position(transform()->position() + (to - from));
  OnFunc(data);
}

}  // namespace hestrel
