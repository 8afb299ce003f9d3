#pragma once

// Scenes for the list tests: a scroll view whose own rectangle is the
// viewport (pivot at its top left, so the content's local position and its
// anchored position agree) with a content child, and a cell template
// beside it.

#include <string>
#include <vector>

#include "runtime/core/game_object.h"
#include "runtime/toolkit/rect_transform.h"
#include "runtime/toolkit/scroll_rect.h"

namespace hestrel::test {

inline RectTransform* AddRect(GameObject* go, Vector2 size, Vector2 pivot = {0, 1}) {
  auto* rt = go->AddComponent<RectTransform>();
  rt->set_anchorMin({0, 1});
  rt->set_anchorMax({0, 1});
  rt->set_pivot(pivot);
  rt->set_sizeDelta(size);
  rt->set_anchoredPosition({0, 0});  // it took the old anchors' view of the origin
  return rt;
}

// A scroll view of `T` (ScrollRect or a subclass) with the viewport `view`.
template <class T = ScrollRect>
T* MakeScrollView(const std::string& name, Vector2 view) {
  GameObject* go = GameObject::Create(name);
  AddRect(go, view);
  GameObject* content = GameObject::Create("Content");
  content->transform()->SetParent(go->transform(), false);
  T* sr = go->AddComponent<T>();
  sr->content = AddRect(content, view);
  return sr;
}

// An inactive cell template of `size`, a root of its own.
inline GameObject* MakeCellTemplate(const std::string& name, Vector2 size) {
  GameObject* go = GameObject::Create(name);
  AddRect(go, size, {0.5f, 0.5f});
  go->SetActive(false);
  return go;
}

// The names of the active children of `parent`, in order.
inline std::vector<std::string> ActiveNames(Transform* parent) {
  std::vector<std::string> out;
  for (Transform* t : parent->children())
    if (t->gameObject()->activeSelf()) out.push_back(t->gameObject()->name());
  return out;
}

}  // namespace hestrel::test
