#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/core/object.h"
#include "runtime/toolkit/selectable.h"

namespace hestrel {

class Graphic;
class ToggleGroup;

// An on/off control: a click or submit flips it; its check graphic shows
// when on. In a group, turning one on turns the others off, and the last
// one on cannot be turned off unless the group allows it.
class Toggle : public Selectable, public IPointerClickHandler, public ISubmitHandler {
 public:
  Toggle() = default;
  Toggle(const Toggle& other);
  ~Toggle() override;
  std::string TypeName() const override { return "Toggle"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  UnityEvent<bool> onValueChanged;
  Handle<Graphic> graphic;

  bool isOn() const { return is_on_; }
  void set_isOn(bool on) { Set(on, true); }
  void SetIsOnWithoutNotify(bool on) { Set(on, false); }
  ToggleGroup* group() const { return group_.get(); }
  void set_group(ToggleGroup* group);

  void OnPointerClick(PointerEventData&) override { Flip(); }
  void OnSubmit(PointerEventData&) override { Flip(); }

 private:
  friend class ToggleGroup;
  void Flip() {
    if (IsInteractable()) set_isOn(!is_on_);
  }
  void Set(bool on, bool notify);
  void ShowCheck();

  bool is_on_ = false;
  Handle<ToggleGroup> group_;
};

class ToggleGroup : public Behaviour {
 public:
  std::string TypeName() const override { return "ToggleGroup"; }
  std::unique_ptr<Component> Clone() const override { return std::make_unique<ToggleGroup>(*this); }
  ToggleGroup() = default;
  ToggleGroup(const ToggleGroup& other) : Behaviour(other), allowSwitchOff(other.allowSwitchOff) {}

  bool allowSwitchOff = false;

  void RegisterToggle(Toggle* t);
  void UnregisterToggle(Toggle* t);
  // Turns every other toggle of the group off (telling their listeners).
  void NotifyToggleOn(Toggle* on, bool notify = true);
  bool AnyTogglesOn() const;
  std::vector<Toggle*> ActiveToggles() const;
  void SetAllTogglesOff(bool notify = true);

 private:
  std::vector<Handle<Toggle>> toggles_;
};

}  // namespace hestrel
