#pragma once

// Small builders shared by the toolkit suites.

#include "runtime/core/game_object.h"
#include "runtime/toolkit/rect_transform.h"

namespace hestrel::test {

// A rect under `parent`, anchored at the parent's bottom-left corner, its
// centre `at` from there.
inline RectTransform* CornerRect(const char* name, Transform* parent, Vector2 at, Vector2 size) {
  auto* go = GameObject::Create(name);
  go->transform()->SetParent(parent, false);
  auto* rt = go->AddComponent<RectTransform>();
  rt->set_anchorMin({0, 0});
  rt->set_anchorMax({0, 0});
  rt->set_sizeDelta(size);
  rt->set_anchoredPosition(at);
  return rt;
}

}  // namespace hestrel::test
