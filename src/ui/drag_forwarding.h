#pragma once

// Drags that reach more than one scroll view: DragEx hands each drag event
// to its functions and then to the strips and scrollers under the pointer;
// ScrollViewDragEx takes drag steps only on its own graphics. Main thread
// only.

#include <functional>
#include <memory>
#include <string>

#include "runtime/core/component.h"
#include "runtime/toolkit/event_system.h"
#include "runtime/toolkit/scroll_rect.h"

namespace hestrel {

class DragEx : public Behaviour, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
 public:
  using Func = std::function<void(Transform* self, PointerEventData& data)>;
  std::string TypeName() const override { return "DragEx"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  Func func1;  // begin drag
  Func func2;  // drag step
  Func func3;  // end drag

  void OnBeginDrag(PointerEventData& data) override { Pass(func1, data, ExecuteEvents::Kind::BeginDrag); }
  void OnDrag(PointerEventData& data) override { Pass(func2, data, ExecuteEvents::Kind::Drag); }
  void OnEndDrag(PointerEventData& data) override { Pass(func3, data, ExecuteEvents::Kind::EndDrag); }

 private:
  // Calls `fn` (or logs that it is missing), then executes the same event on
  // every hit under the pointer named "Container", or named "Scroller" and
  // not the current raycast object. This object itself is never among them.
  void Pass(const Func& fn, PointerEventData& data, ExecuteEvents::Kind kind);
  bool forwarding_ = false;
};

class ScrollViewDragEx : public ScrollRect {
 public:
  std::string TypeName() const override { return "ScrollViewDragEx"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  void OnDrag(PointerEventData& data) override;
};

}  // namespace hestrel
