#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/component.h"
#include "runtime/core/report.h"
#include "runtime/toolkit/event_system.h"

namespace hestrel {

// An engine event list: listeners added at run time, called in order. A
// listener added or removed while it runs takes effect on the next Invoke.
// A listener that throws is logged and the ones after it still run.
template <class... Args>
class UnityEvent {
 public:
  using Listener = std::function<void(Args...)>;
  void AddListener(Listener l) {
    if (l) listeners_.push_back(std::move(l));
  }
  // Removes every listener `match` accepts; returns how many went.
  template <class Pred>
  int RemoveListenersIf(Pred match) {
    return static_cast<int>(std::erase_if(listeners_, [&](const Listener& l) { return match(l); }));
  }
  void RemoveAllListeners() { listeners_.clear(); }
  int listenerCount() const { return static_cast<int>(listeners_.size()); }
  void Invoke(Args... args) const {
    for (const auto& l : std::vector(listeners_))
      detail::Guarded("UnityEvent.Invoke", [&] { l(args...); });
  }

 private:
  std::vector<Listener> listeners_;
};

// A control the pointer can press. Headless it keeps no visual states; it
// answers whether it takes input.
class Selectable : public Behaviour,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler {
 public:
  std::string TypeName() const override { return "Selectable"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  bool interactable() const { return interactable_; }
  void set_interactable(bool on) { interactable_ = on; }
  // Enabled, active and interactable, and no canvas group above turns
  // interaction off.
  virtual bool IsInteractable() const;
  bool IsActive() const { return isActiveAndEnabled(); }
  bool isPointerDown() const { return pointer_down_; }
  bool isPointerInside() const { return pointer_inside_; }

  void OnPointerDown(PointerEventData&) override;
  void OnPointerUp(PointerEventData&) override { pointer_down_ = false; }
  void OnPointerEnter(PointerEventData&) override { pointer_inside_ = true; }
  void OnPointerExit(PointerEventData&) override { pointer_inside_ = false; }

 private:
  bool interactable_ = true;
  bool pointer_down_ = false;
  bool pointer_inside_ = false;
};

// A selectable that calls onClick on a click or a submit while interactable.
class Button : public Selectable, public IPointerClickHandler, public ISubmitHandler {
 public:
  Button() = default;
  Button(const Button& other) : Selectable(other) {}  // listeners stay with their button
  std::string TypeName() const override { return "Button"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  UnityEvent<> onClick;

  void OnPointerClick(PointerEventData&) override { Press(); }
  void OnSubmit(PointerEventData&) override { Press(); }

 private:
  void Press();
};

}  // namespace hestrel
