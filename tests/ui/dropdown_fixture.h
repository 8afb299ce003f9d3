/*
 * Builds a dropdown's object tree in code and wires the component to its parts. MakeRect makes one
 * rectangle, and MakeDropdown calls it from the root down, since a child needs its parent first.
 * No frame is stepped here; that is left to the test.
 */
#pragma once

// A custom dropdown "Pick" for the dropdown tests: a caption and a template
// whose content is 300 high and whose items are 40 high.

#include <memory>
#include <string>

#include "runtime/core/game_object.h"
#include "runtime/toolkit/font.h"
#include "runtime/toolkit/rect_transform.h"
#include "runtime/toolkit/text.h"
#include "runtime/toolkit/toggle.h"
#include "ui/dropdowns.h"

namespace hestrel::test {

inline RectTransform* MakeRect(const std::string& name, Transform* parent, Vector2 size) {
  auto* go = GameObject::Create(name);
  if (parent) go->transform()->SetParent(parent, false);
  auto* rt = go->AddComponent<RectTransform>();
  rt->set_sizeDelta(size);
  rt->set_anchoredPosition({0, 0});
  return rt;
}

inline CustomDropdown* MakeDropdown() {
  RectTransform* root = MakeRect("Pick", nullptr, {160, 30});
  auto* dd = root->gameObject()->AddComponent<CustomDropdown>();
  auto* caption = MakeRect("Label", root, {160, 30})->gameObject()->AddComponent<Text>();
  caption->set_font(std::make_shared<FixedFont>());
  dd->captionText = caption;
  RectTransform* tmpl = MakeRect("Template", root, {160, 200});
  // The inner call makes the viewport first. Content 300 high in a viewport of 200 overflows by
  // 100.
  RectTransform* content = MakeRect("Content", MakeRect("Viewport", tmpl, {160, 200}), {160, 300});
  RectTransform* item = MakeRect("Item", content, {160, 40});
  item->gameObject()->AddComponent<Toggle>();
  auto* label = MakeRect("Item Label", item, {160, 40})->gameObject()->AddComponent<Text>();
  dd->itemText = label;
  dd->templateRect = tmpl;
  // Switched off last, once the parts under it are built and wired.
  tmpl->gameObject()->SetActive(false);
  return dd;
}

}  // namespace hestrel::test
