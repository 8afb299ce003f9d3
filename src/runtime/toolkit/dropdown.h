#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/assets/sprite.h"
#include "runtime/core/object.h"
#include "runtime/toolkit/selectable.h"

namespace hestrel {

class GameObject;
class Image;
class RectTransform;
class Text;

// A button that opens a list of options. Show() copies the (inactive)
// template into an active child named "Dropdown List", with one copy of
// "Viewport/Content/Item" per option (its "Item Label" text and item image
// filled, its toggle on for the chosen one); picking an item sets the value
// and closes the list.
class Dropdown : public Selectable, public IPointerClickHandler, public ISubmitHandler {
 public:
  struct OptionData {
    std::string text;
    std::shared_ptr<Sprite> image;
  };
  Dropdown() = default;
  Dropdown(const Dropdown& other);
  std::string TypeName() const override { return "Dropdown"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  void RemapReferences(const CloneMap& map) override;

  Handle<RectTransform> templateRect;
  Handle<Text> captionText;
  Handle<Image> captionImage;
  Handle<Text> itemText;
  Handle<Image> itemImage;
  UnityEvent<int> onValueChanged;

  const std::vector<OptionData>& options() const { return options_; }
  void ClearOptions();
  void AddOptions(const std::vector<OptionData>& options);
  void AddOptions(const std::vector<std::string>& texts);

  int value() const { return value_; }
  void set_value(int v) { Set(v, true); }
  void SetValueWithoutNotify(int v) { Set(v, false); }
  void RefreshShownValue();

  void Show();
  void Hide();
  bool isShown() const { return list_.alive(); }
  GameObject* list() const { return list_.get(); }

  void OnPointerClick(PointerEventData&) override { Show(); }
  void OnSubmit(PointerEventData&) override { Show(); }

 private:
  void Set(int v, bool notify);

  std::vector<OptionData> options_;
  int value_ = 0;
  Handle<GameObject> list_;
};

}  // namespace hestrel
