/*
 * Turns pointer and contact callbacks into delegate or event calls. Both Get methods go through
 * GetOrAdd, so a second call for the same object returns the component already there.
 * PassClickEvent raycasts again and executes the event on one object; a click waits in m_eventData
 * until the delayed pass() reads it. In RepeatPressEventTrigger, OnPointerDown starts the state
 * that Update polls and Release ends, while ImageColor needs Start to have filled img.
 */
#include "ui/event_triggers.h"

#include <vector>

#include "runtime/core/game_object.h"
#include "runtime/core/transform.h"
#include "runtime/core/world.h"
#include "runtime/toolkit/image.h"

namespace hestrel {

namespace {

template <class T>
T* GetOrAdd(Transform* trans) {
  if (!trans) return nullptr;
  GameObject* go = trans->gameObject();
  T* c = go->GetComponent<T>();
  return c ? c : go->AddComponent<T>();
}

}  // namespace

TouchTriggerUtility* TouchTriggerUtility::Get(Transform* trans) { return GetOrAdd<TouchTriggerUtility>(trans); }

CollisionTriggerUtility* CollisionTriggerUtility::Get(Transform* trans) {
  return GetOrAdd<CollisionTriggerUtility>(trans);
}

CollisionTriggerUtility::VoidDelegate& CollisionTriggerUtility::For(ContactKind kind) {
  switch (kind) {
    case ContactKind::TriggerEnter2D: return onTriggerEnter2D;
    case ContactKind::TriggerExit2D: return onTriggerExit2D;
    case ContactKind::TriggerStay2D: return onTriggerStay2D;
    case ContactKind::CollisionEnter2D: return onCollisionEnter2D;
    case ContactKind::CollisionExit2D: return onCollisionExit2D;
    case ContactKind::CollisionStay2D: return onCollisionStay2D;
    case ContactKind::TriggerEnter: return onTriggerEnter;
    case ContactKind::TriggerExit: return onTriggerExit;
    case ContactKind::TriggerStay: return onTriggerStay;
    case ContactKind::CollisionEnter: return onCollisionEnter;
    case ContactKind::CollisionExit: return onCollisionExit;
    case ContactKind::CollisionStay: return onCollisionStay;
  }
  return onCollisionStay;
}

void CollisionTriggerUtility::OnContact(ContactKind kind, GameObject* other) {
  // A copy: the delegate may replace itself.
  VoidDelegate d = For(kind);
  if (d) d(gameObject(), other);
}

// The event is kept by value because the delayed call runs after this one has returned; another
// click before then overwrites it.
void PassClickEvent::OnPointerClick(PointerEventData& data) {
  m_eventData = data;
  Invoke("pass", 0.01f, [this] { pass(); });
}

void PassClickEvent::pass() {
  if (!m_eventData) return;
  // Both events share this local copy, so a handler's change during the submit reaches the click
  // but not m_eventData.
  PointerEventData data = *m_eventData;
  PassEvent(data, ExecuteEvents::Kind::Submit);
  PassEvent(data, ExecuteEvents::Kind::PointerClick);
}

void PassClickEvent::PassEvent(PointerEventData& data, ExecuteEvents::Kind kind) {
  EventSystem* system = EventSystem::current();
  if (!system) return;
  std::vector<RaycastResult> hits;
  system->RaycastAll(data, hits);
  // When this is null, the first live hit receives the event.
  GameObject* current = data.pointerCurrentRaycast.gameObject.get();
  for (const RaycastResult& hit : hits) {
    GameObject* go = hit.gameObject.get();
    if (go && go != current) {
      ExecuteEvents::Execute(go, data, kind);
      return;
    }
  }
}

void RepeatPressEventTrigger::OnPointerDown(PointerEventData&) {
  isPointDown = true;
  lastInvokeTime = Time::time();
}

void RepeatPressEventTrigger::Update() {
  if (!isPointDown) return;
  float now = Time::time();
  // Time is counted from the frame that fired, so delays are not made up: with interval 0.1, a
  // press at 2.00 and frames at 2.06 and 2.12, the first call comes at 2.12 and the next after
  // 2.22.
  if (now - lastInvokeTime > interval) {
    m_OnLongpress.Invoke();
    lastInvokeTime = now;
  }
}

void RepeatPressEventTrigger::Release() {
  // Cleared before the event is invoked, so its handlers already see the press as over.
  isPointDown = false;
  m_OnMoveexit.Invoke();
}

void ImageColor::Start() {
  for (int i = 0; i < transform()->childCount(); ++i) {
    Transform* child = transform()->GetChild(i);
    if (child->gameObject()->name() == "Num") {
      // The search ends at the first "Num" even if it has no Image; img is then empty and the
      // press handlers do nothing.
      img = child->gameObject()->GetComponent<Image>();
      return;
    }
  }
}

void ImageColor::OnPointerDown(PointerEventData&) {
  if (Image* i = img.get()) i->color = Color(1, 1, 1, 0.4f);
}

void ImageColor::OnPointerUp(PointerEventData&) {
  if (Image* i = img.get()) i->color = Color::white();
}

}  // namespace hestrel
