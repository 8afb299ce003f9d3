#pragma once

#include <functional>
#include <memory>
#include <string>

#include "runtime/core/component.h"
#include "runtime/toolkit/event_system.h"

namespace hestrel {

class Selectable;
class Transform;

// The per-event listener components: each answers one pointer event by
// calling `func` (when set) with its own transform and the event. The
// script layer stores script functions here through the same slot.
class BaseEventListener : public Behaviour {
 public:
  using Func = std::function<void(Transform*, PointerEventData&)>;
  Func func;
  void OnFunc(PointerEventData& data) {
    if (func) func(transform(), data);
  }
};

// Clicks are ignored while dragging, and while the object's selectable is
// disabled or not interactable.
class OnClickFunc : public BaseEventListener, public IPointerClickHandler {
 public:
  std::string TypeName() const override { return "OnClickFunc"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  void OnPointerClick(PointerEventData& data) override;

 protected:
  void Awake() override;

 private:
  Handle<Selectable> selectable_;
  bool had_selectable_ = false;
};

#define HESTREL_LISTENER(NAME, IFACE, METHOD)                                                  \
  class NAME : public BaseEventListener, public IFACE {                                        \
   public:                                                                                     \
    std::string TypeName() const override { return #NAME; }                                    \
    std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }               \
    void METHOD(PointerEventData& data) override { OnFunc(data); }                             \
  };
HESTREL_LISTENER(OnDownFunc, IPointerDownHandler, OnPointerDown)
HESTREL_LISTENER(OnUpFunc, IPointerUpHandler, OnPointerUp)
HESTREL_LISTENER(OnExitFunc, IPointerExitHandler, OnPointerExit)
HESTREL_LISTENER(OnDragFunc, IDragHandler, OnDrag)
HESTREL_LISTENER(OnEndDragFunc, IEndDragHandler, OnEndDrag)
#undef HESTREL_LISTENER

// Also takes every drag step (and ignores it), so the object is a drag target.
class OnBeginDragFunc : public BaseEventListener, public IBeginDragHandler, public IDragHandler {
 public:
  std::string TypeName() const override { return "OnBeginDragFunc"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  void OnBeginDrag(PointerEventData& data) override { OnFunc(data); }
  void OnDrag(PointerEventData&) override {}
};

// Moves the object with the pointer on each drag step (through the press
// camera, at depth 0), then calls.
class OnMoveFunc : public BaseEventListener, public IDragHandler {
 public:
  std::string TypeName() const override { return "OnMoveFunc"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  void OnDrag(PointerEventData& data) override;
};

// Puts a function on the object's listener component for one event,
// adding the component when missing; an empty function silences it.
class PointerEventListener : public Behaviour {
 public:
  std::string TypeName() const override { return "PointerEventListener"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  using Func = BaseEventListener::Func;

  void set_onClick(Func f) { Set<OnClickFunc>(std::move(f)); }
  void set_onDown(Func f) { Set<OnDownFunc>(std::move(f)); }
  void set_onUp(Func f) { Set<OnUpFunc>(std::move(f)); }
  void set_onExit(Func f) { Set<OnExitFunc>(std::move(f)); }
  void set_onDrag(Func f) { Set<OnDragFunc>(std::move(f)); }
  void set_onBeginDrag(Func f) { Set<OnBeginDragFunc>(std::move(f)); }
  void set_onEndDrag(Func f) { Set<OnEndDragFunc>(std::move(f)); }
  void set_onMove(Func f) { Set<OnMoveFunc>(std::move(f)); }

  template <class T>
  T* SetEventListener(Func f) {
    return Set<T>(std::move(f));
  }

 private:
  template <class T>
  T* Set(Func f);
};

}  // namespace hestrel

#include "runtime/core/game_object.h"

namespace hestrel {

template <class T>
T* PointerEventListener::Set(Func f) {
  T* c = GetComponent<T>();
  if (!c) c = gameObject()->AddComponent<T>();
  c->func = std::move(f);
  return c;
}

}  // namespace hestrel
