/*
 * Fills, selects and restyles dropdowns, both through static helpers that take a transform and
 * through a dropdown subclass. The helpers find their component with DropdownOf, which throws on
 * failure; three of them run inside Logged, which turns the exception into a log line, while
 * SetCurrentNode lets it reach the caller. The subclass looks up its list's parts by child name,
 * so those names must match the hierarchy.
 */
#include "ui/dropdowns.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "app/resource_manager.h"
#include "runtime/assets/sprite.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/toolkit/canvas.h"
#include "runtime/toolkit/image.h"
#include "runtime/toolkit/rect_transform.h"
#include "runtime/toolkit/text.h"
#include "runtime/toolkit/toggle.h"

namespace hestrel {

namespace {

Dropdown& DropdownOf(Transform* tf) {
  if (!tf) throw std::runtime_error("NullReferenceException: no transform");
  auto* dd = tf->gameObject()->GetComponent<Dropdown>();
  if (!dd) throw std::runtime_error("NullReferenceException: no Dropdown on \"" + tf->gameObject()->name() + "\"");
  return *dd;
}

template <class F>
void Logged(LogLevel level, std::string_view text, F&& work) {
  // Only exceptions derived from std::exception are caught; others pass through. Steps done before
  // the throw are not undone.
  try {
    work();
  } catch (const std::exception& e) {
    Log::Write(level, std::string(text) + e.what());
  }
}

// True when `array` is present and `index` lies inside it.
template <class T>
bool Has(const std::optional<std::vector<T>>& array, int index) {
  return array && index >= 0 && index < static_cast<int>(array->size());
}

// Builds a new Sprite on the loaded one's texture and geometry, so the option shares ownership of
// its own object. A failed load gives null, which leaves the option without a picture.
std::shared_ptr<Sprite> ImageSprite(const std::string& name) {
  Sprite* s = ResourceManager::LoadAssetSprite("image", name);
  if (!s) return nullptr;
  return Sprite::Create(s->texture(), s->rect(), s->normalizedPivot(), s->pixelsPerUnit(), s->border());
}

// A null transform or one that is not a RectTransform counts as height 0.
float Height(Transform* t) {
  auto* rt = dynamic_cast<RectTransform*>(t);
  return rt ? rt->rect().height : 0;
}

}  // namespace

void DropdownUI::DropdownEnabled(Transform* tf) {
  Logged(LogLevel::Error, "SetDropdown Error", [&] { DropdownOf(tf).set_enabled(false); });
}

void DropdownUI::SetDropdown(Transform* tf, int value, const std::optional<std::vector<std::string>>& textNames,
                             const std::optional<std::vector<std::string>>& images) {
  Logged(LogLevel::Error, "SetDropdown Error", [&] {
    Dropdown& dd = DropdownOf(tf);
    // Clearing comes before the check for missing arrays, so a call with neither still empties the
    // dropdown.
    dd.ClearOptions();
    if (!textNames && !images) {
      Log::Info("SetDropdown  null");
      return;
    }
    // The longer array sets the count: three names and one image give three options, the last two
    // without a picture.
    const std::size_t n = std::max(textNames ? textNames->size() : 0, images ? images->size() : 0);
    std::vector<Dropdown::OptionData> options(n);
    for (std::size_t i = 0; i < n; ++i) {
      if (Has(textNames, static_cast<int>(i))) options[i].text = (*textNames)[i];
      if (Has(images, static_cast<int>(i))) options[i].image = ImageSprite((*images)[i]);
    }
    dd.AddOptions(options);
    dd.set_value(value);
    // Has also guards the options lookup: a value inside either array is below n. A negative or
    // too large value leaves the captions alone.
    if (Text* caption = dd.captionText.get(); caption && Has(textNames, value)) caption->set_text(dd.options()[value].text);
    if (Image* caption = dd.captionImage.get(); caption && Has(images, value)) caption->set_sprite(dd.options()[value].image);
  });
}

void DropdownUI::AddDropdownOnValueChange(Transform* tf, std::function<void(int)> func) {
  Logged(LogLevel::Info, "function AddDropdownOnValueChange is error: ", [&] {
    Dropdown& dd = DropdownOf(tf);
    if (func) dd.onValueChanged.AddListener(std::move(func));
  });
}

void DropdownUI::SetCurrentNode(Transform* tf, int index) { DropdownOf(tf).set_value(index); }

void CustomDropdown::UpdateDropdownView(const std::vector<std::string>& showNames) {
  // Checked before ClearOptions, so a refused call keeps the old options.
  if (showNames.empty()) throw std::out_of_range("UpdateDropdownView: no names to show");
  ClearOptions();
  AddOptions(showNames);
  if (Text* caption = captionText.get()) caption->set_text(showNames.front());
}

void CustomDropdown::SetTempleteRect(float x, float y) {
  if (auto* rt = dynamic_cast<RectTransform*>(transform()->Find("Template"))) rt->set_sizeDelta({x, y});
}

void CustomDropdown::SetCanvasSoringOrder(const std::string& layerName, int order) {
  // Nothing is stored for later: without a "Dropdown List" child the call has no effect, so it
  // belongs after the list is opened.
  Transform* list = transform()->Find("Dropdown List");
  if (!list) return;
  Canvas* canvas = list->gameObject()->GetComponent<Canvas>();
  if (!canvas) canvas = list->gameObject()->AddComponent<Canvas>();
  canvas->overrideSorting = true;
  canvas->sortingLayerName = layerName;
  canvas->sortingOrder = order <= 0 ? 3000 : order;
}

void CustomDropdown::Show() {
  Dropdown::Show();
  Transform* content = transform()->Find("Dropdown List/Viewport/Content");
  if (!content || options().empty()) return;
  const float h = Height(transform()->Find("Dropdown List/Viewport/Content/Item"));
  const float total = Height(content);
  const float shift = h * static_cast<float>(value());
  Vector3 p = content->localPosition();
  // With items 20 high and value 3 the shift is 60: content 200 high moves up by 60, while content
  // only 40 high moves by its full 40.
  p.y = total <= shift ? total + p.y : p.y + shift;
  content->set_localPosition(p);
  for (Transform* item : content->children()) {
    Toggle* toggle = item->gameObject()->GetComponent<Toggle>();
    if (!toggle || !toggle->isOn()) continue;
    if (Transform* label = item->Find("Item Label"))
      if (Text* text = label->gameObject()->GetComponent<Text>()) text->color = Color(textHighlightedColor);
  }
}

}  // namespace hestrel
