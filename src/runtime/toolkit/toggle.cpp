/*
 * Keeps a toggle's state, its check graphic and its group in agreement. A change through Set
 * passes the group's veto, is stored, switches the other toggles off and then tells the toggle's
 * own listeners. The group writes its members' state directly instead of going back through Set.
 */
#include "runtime/toolkit/toggle.h"

#include <algorithm>

#include "runtime/toolkit/graphic.h"

namespace hestrel {

// The copy belongs to no group and starts with no onValueChanged listeners.
Toggle::Toggle(const Toggle& other) : Selectable(other), graphic(other.graphic), is_on_(other.is_on_) {}

Toggle::~Toggle() {
  if (ToggleGroup* g = group_.get()) g->UnregisterToggle(this);
}

void Toggle::set_group(ToggleGroup* group) {
  if (ToggleGroup* old = group_.get()) old->UnregisterToggle(this);
  group_ = group;
  if (group) {
    group->RegisterToggle(this);
    // A toggle that joins while on wins over the one already on there.
    if (is_on_) group->NotifyToggleOn(this);
  }
}

void Toggle::Set(bool on, bool notify) {
  if (on == is_on_) return;
  ToggleGroup* g = group_.get();
  // The group keeps one on unless it may be switched off.
  if (!on && g && !g->allowSwitchOff && g->ActiveToggles() == std::vector<Toggle*>{this}) return;
  is_on_ = on;
  if (on && g) g->NotifyToggleOn(this, notify);
  ShowCheck();
  if (notify) onValueChanged.Invoke(is_on_);
}

void Toggle::ShowCheck() {
  if (Graphic* check = graphic.get()) check->CrossFadeAlpha(is_on_ ? 1.0f : 0.0f, 0, true);
}

void ToggleGroup::RegisterToggle(Toggle* t) {
  if (std::none_of(toggles_.begin(), toggles_.end(), [&](const Handle<Toggle>& h) { return h.get() == t; }))
    toggles_.emplace_back(t);
}

void ToggleGroup::UnregisterToggle(Toggle* t) {
  // Also sweeps out handles whose toggle is gone.
  std::erase_if(toggles_, [&](const Handle<Toggle>& h) { return !h.alive() || h.get() == t; });
}

void ToggleGroup::NotifyToggleOn(Toggle* on, bool notify) {
  // Walks a copy, because a listener may add or remove toggles during the loop.
  for (auto& h : std::vector(toggles_)) {
    Toggle* t = h.get();
    if (!t || t == on || !t->is_on_) continue;
    t->is_on_ = false;
    t->ShowCheck();
    if (notify) t->onValueChanged.Invoke(false);
  }
}

bool ToggleGroup::AnyTogglesOn() const { return !ActiveToggles().empty(); }

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
  std::vector<Toggle*> out;
  for (auto& h : toggles_)
    if (Toggle* t = h.get(); t && t->isOn()) out.push_back(t);
  return out;
}

void ToggleGroup::SetAllTogglesOff(bool notify) {
  for (auto& h : std::vector(toggles_)) {
    Toggle* t = h.get();
    if (!t || !t->is_on_) continue;
    // Bypasses Set, which would refuse to switch off the last toggle when allowSwitchOff is false.
    t->is_on_ = false;
    t->ShowCheck();
    if (notify) t->onValueChanged.Invoke(false);
  }
}

}  // namespace hestrel
