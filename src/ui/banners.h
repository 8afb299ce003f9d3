#pragma once

// Step movers for banner strips: ScrollViewMove slides its strip one item
// left or right on request; BannerMove finishes a drag to the nearest item
// boundary. Both move the strip over frames. Main thread only.

#include <memory>
#include <string>

#include "runtime/core/component.h"
#include "runtime/core/math.h"
#include "runtime/core/object.h"
#include "runtime/toolkit/event_system.h"

namespace hestrel {

class ScrollViewMove : public Behaviour {
 public:
  std::string TypeName() const override { return "ScrollViewMove"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  float moveSpeed = 3;
  Handle<Transform> moveItem;  // its width is one step
  Handle<Transform> obj;       // the strip; the child "Container" when unset
  bool isMove = false;
  bool isRight = false;
  bool isLeft = false;
  bool isMoving = false;
  float moveTime = 0;
  float distance = 0;
  Vector3 startPosition;

  // One step (the strip moves left, or right); ignored while a step runs.
  void MoveRight() { Begin(true); }
  void MoveLeft() { Begin(false); }

 protected:
  void Start() override;
  void Update() override;

 private:
  void Begin(bool right);
};

class BannerMove : public Behaviour, public IBeginDragHandler, public IEndDragHandler {
 public:
  std::string TypeName() const override { return "BannerMove"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  Handle<Transform> moveItem;
  Handle<Transform> obj;
  float stratPosition = 0;
  float endPosition = 0;
  bool canMove = false;
  float distance = 0;
  float moveTime = 0;
  float moveSpeed = 5;
  float itemWitgh = 0;
  bool isRight = false;
  Vector3 objstartPosition;

  void OnBeginDrag(PointerEventData& data) override;
  // A drag of less than half an item slides back; a longer one completes to
  // the next item boundary in the drag's direction. With no item width
  // nothing moves (a warning).
  void OnEndDrag(PointerEventData& data) override;

 protected:
  void Start() override;
  void Update() override;
};

}  // namespace hestrel
