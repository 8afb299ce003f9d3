#pragma once

// Pointer and contact callbacks turned into delegate calls for scripts, and
// three pointer behaviours that scenes put on objects: click pass-through,
// hold-to-repeat and the press tint. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "runtime/core/component.h"
#include "runtime/core/object.h"
#include "runtime/toolkit/contact_events.h"
#include "runtime/toolkit/event_system.h"
#include "runtime/toolkit/selectable.h"

namespace hestrel {

class Image;

// Calls its delegate, when set, with its own object for each pointer event;
// the event itself is not passed.
class TouchTriggerUtility : public Behaviour,
                            public IPointerClickHandler,
                            public IPointerDownHandler,
                            public IPointerUpHandler,
                            public IPointerEnterHandler,
                            public IPointerExitHandler,
                            public IDragHandler {
 public:
  using VoidDelegate = std::function<void(GameObject*)>;
  std::string TypeName() const override { return "TouchTriggerUtility"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  VoidDelegate onClick, onDown, onUp, onEnter, onExit, onDrag;

  // The component on the object of `trans`, added when there is none.
  static TouchTriggerUtility* Get(Transform* trans);

  void OnPointerClick(PointerEventData&) override { Raise(onClick); }
  void OnPointerDown(PointerEventData&) override { Raise(onDown); }
  void OnPointerUp(PointerEventData&) override { Raise(onUp); }
  void OnPointerEnter(PointerEventData&) override { Raise(onEnter); }
  void OnPointerExit(PointerEventData&) override { Raise(onExit); }
  void OnDrag(PointerEventData&) override { Raise(onDrag); }

 private:
  void Raise(const VoidDelegate& d) {
    if (d) d(gameObject());
  }
};

// Calls the delegate of each contact kind, when set, with its own object and
// the other one; 2D and 3D contacts have fields of their own.
class CollisionTriggerUtility : public Behaviour, public IContactHandler {
 public:
  using VoidDelegate = std::function<void(GameObject* me, GameObject* it)>;
  std::string TypeName() const override { return "CollisionTriggerUtility"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  VoidDelegate onTriggerEnter2D, onTriggerExit2D, onTriggerStay2D;
  VoidDelegate onCollisionEnter2D, onCollisionExit2D, onCollisionStay2D;
  VoidDelegate onTriggerEnter, onTriggerExit, onTriggerStay;
  VoidDelegate onCollisionEnter, onCollisionExit, onCollisionStay;

  static CollisionTriggerUtility* Get(Transform* trans);
  // The field that answers `kind`.
  VoidDelegate& For(ContactKind kind);

  void OnContact(ContactKind kind, GameObject* other) override;
};

// Passes down, up and click on to the next object under the pointer (the
// first hit that is not the one pressed), that object alone. A click goes
// on 0.01 s later, as a submit and then a click.
class PassClickEvent : public Behaviour, public IPointerDownHandler, public IPointerUpHandler, public IPointerClickHandler {
 public:
  std::string TypeName() const override { return "PassClickEvent"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  std::optional<PointerEventData> m_eventData;  // the last click

  void OnPointerDown(PointerEventData& data) override { PassEvent(data, ExecuteEvents::Kind::PointerDown); }
  void OnPointerUp(PointerEventData& data) override { PassEvent(data, ExecuteEvents::Kind::PointerUp); }
  void OnPointerClick(PointerEventData& data) override;

 private:
  void pass();
  static void PassEvent(PointerEventData& data, ExecuteEvents::Kind kind);
};

// While pressed, invokes `m_OnLongpress` once every `interval` seconds after
// the press (at most once a frame); up and exit invoke `m_OnMoveexit`.
class RepeatPressEventTrigger : public Behaviour,
                                public IPointerDownHandler,
                                public IPointerUpHandler,
                                public IPointerExitHandler {
 public:
  std::string TypeName() const override { return "RepeatPressEventTrigger"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  float interval = 0.1f;
  UnityEvent<> m_OnLongpress;
  UnityEvent<> m_OnMoveexit;
  bool isPointDown = false;
  float lastInvokeTime = 0;

  void OnPointerDown(PointerEventData&) override;
  void OnPointerUp(PointerEventData&) override { Release(); }
  void OnPointerExit(PointerEventData&) override { Release(); }

 protected:
  void Update() override;

 private:
  void Release();
};

// Tints the image of the direct child "Num" while pressed.
class ImageColor : public Behaviour, public IPointerDownHandler, public IPointerUpHandler {
 public:
  std::string TypeName() const override { return "ImageColor"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  Handle<Image> img;

  void OnPointerDown(PointerEventData&) override;
  void OnPointerUp(PointerEventData&) override;

 protected:
  void Start() override;
};

}  // namespace hestrel
