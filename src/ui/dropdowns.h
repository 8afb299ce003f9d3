#pragma once

// Dropdown helpers for scripts: DropdownUI fills and listens to the dropdown
// of a transform; CustomDropdown scrolls its open list to the chosen option
// and highlights it. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/core/math.h"
#include "runtime/toolkit/dropdown.h"

namespace hestrel {

class Transform;

class DropdownUI {
 public:
  // Each catches its own failures and logs them: "SetDropdown Error" and the
  // failure for the first two, "function AddDropdownOnValueChange is error: "
  // for the third.
  static void DropdownEnabled(Transform* tf);
  // Replaces the options by max(names, images) options (text names[i],
  // image the sprite images[i] of bundle "image", each when present) and
  // selects `value`. Both missing: "SetDropdown  null" and no options.
  static void SetDropdown(Transform* tf, int value, const std::optional<std::vector<std::string>>& textNames,
                          const std::optional<std::vector<std::string>>& images);
  static void AddDropdownOnValueChange(Transform* tf, std::function<void(int)> func);
  // Throws when `tf` has no dropdown.
  static void SetCurrentNode(Transform* tf, int index);
};

class CustomDropdown : public Dropdown {
 public:
  std::string TypeName() const override { return "CustomDropdown"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  Color32 textHighlightedColor{255, 255, 255, 255};

  // Throws for an empty list.
  void UpdateDropdownView(const std::vector<std::string>& showNames);
  void SetTempleteRect(float x, float y);
  // On the open list's canvas; an order of 0 or less gives 3000.
  void SetCanvasSoringOrder(const std::string& layerName, int order);
  void SetHighlightedColor(Color32 color) { textHighlightedColor = color; }
  // Opens the list, scrolled so that the chosen option shows, with the
  // chosen item's label in the highlight colour.
  void Show();
  void OnPointerClick(PointerEventData&) override { Show(); }
};

}  // namespace hestrel
