/*
 * Delivers one contact to the handlers on one object, working from handles gathered before the
 * first callback runs.
 */
#include "runtime/toolkit/contact_events.h"

#include <vector>

#include "runtime/core/game_object.h"

namespace hestrel {

bool ContactEvents::Send(GameObject* self, ContactKind kind, GameObject* other) {
  if (!self || !self->activeInHierarchy()) return false;
  std::vector<Handle<Component>> handlers;
  for (auto& c : self->components())
    if (dynamic_cast<IContactHandler*>(c.get())) handlers.emplace_back(c.get());
  bool handled = false;
  for (auto& h : handlers) {
    Component* c = h.get();
    auto* b = dynamic_cast<Behaviour*>(c);
    // A handler that an earlier callback destroyed or disabled is skipped here and does not count
    // as handled.
    if (!c || (b && !b->isActiveAndEnabled())) continue;
    dynamic_cast<IContactHandler*>(c)->OnContact(kind, other);
    handled = true;
  }
  return handled;
}

}  // namespace hestrel
