/*
 * Decides whether a control takes input and gates its actions on that: an accepted pointer press
 * marks the control down and selects it, and an accepted click or submit fires onClick.
 */
#include "runtime/toolkit/selectable.h"

#include "runtime/core/game_object.h"
#include "runtime/toolkit/canvas.h"

namespace hestrel {

bool Selectable::IsInteractable() const {
  if (!interactable_ || !isActiveAndEnabled()) return false;
  for (Transform* t = transform(); t; t = t->parent()) {
    auto* group = t->gameObject()->GetComponent<CanvasGroup>();
    if (!group || !group->enabled()) continue;
    if (!group->interactable) return false;
    // Ends the walk here, so a group further up that turns interaction off no longer counts.
    if (group->ignoreParentGroups) break;
  }
  return true;
}

void Selectable::OnPointerDown(PointerEventData&) {
  if (!IsInteractable()) return;
  pointer_down_ = true;
  if (EventSystem* es = EventSystem::current()) es->SetSelectedGameObject(gameObject());
}

void Button::Press() {
  if (!IsInteractable()) return;
  onClick.Invoke();
}

}  // namespace hestrel
