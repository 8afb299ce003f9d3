/*
 * Keeps a list of options with one chosen index, mirrors the choice in the caption, and builds the
 * pop-up list on demand. Value changes go through Set, which clamps, refreshes the caption and
 * then notifies. Show copies the template and fills one row per option; each row's toggle listener
 * leads back to set_value and Hide. The handle to the open list is the only record that it is
 * shown.
 */
#include "runtime/toolkit/dropdown.h"

#include <algorithm>

#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/toolkit/image.h"
#include "runtime/toolkit/rect_transform.h"
#include "runtime/toolkit/text.h"
#include "runtime/toolkit/toggle.h"

namespace hestrel {

// The open list and the listeners are not copied, so a copy starts closed with an empty
// onValueChanged.
Dropdown::Dropdown(const Dropdown& other)
    : Selectable(other), templateRect(other.templateRect), captionText(other.captionText),
      captionImage(other.captionImage), itemText(other.itemText), itemImage(other.itemImage),
      options_(other.options_), value_(other.value_) {}

void Dropdown::RemapReferences(const CloneMap& map) {
  templateRect = map.Map(templateRect);
  captionText = map.Map(captionText);
  captionImage = map.Map(captionImage);
  itemText = map.Map(itemText);
  itemImage = map.Map(itemImage);
}

// The value returns to 0 without raising onValueChanged.
void Dropdown::ClearOptions() {
  options_.clear();
  value_ = 0;
  RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<OptionData>& options) {
  options_.insert(options_.end(), options.begin(), options.end());
  RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
  for (const auto& t : texts) options_.push_back({t, nullptr});
  RefreshShownValue();
}

void Dropdown::Set(int v, bool notify) {
  int last = static_cast<int>(options_.size()) - 1;
  // The inner max keeps the upper bound at 0 for an empty list, since clamp needs low <= high.
  // With three options, 7 becomes 2.
  int next = std::clamp(v, 0, std::max(last, 0));
  if (next == value_) return;
  value_ = next;
  // Value and caption are both updated before listeners run, so they see the new state.
  RefreshShownValue();
  if (notify) onValueChanged.Invoke(value_);
}

void Dropdown::RefreshShownValue() {
  // With no options the value 0 is out of range, which blanks the caption and disables its image.
  const OptionData* o = value_ >= 0 && value_ < static_cast<int>(options_.size()) ? &options_[value_] : nullptr;
  if (Text* t = captionText.get()) t->set_text(o ? o->text : "");
  if (Image* i = captionImage.get()) {
    i->set_sprite(o ? o->image : nullptr);
    i->set_enabled(o && o->image);
  }
}

namespace {

// The path of `t` below `root` ("a/b"), or "" when it is not below it.
std::string PathBelow(const Transform* t, const Transform* root) {
  std::string path;
  // Names are put in front while climbing: "Label" first, then "Box/Label".
  for (; t && t != root; t = t->parent()) path = t->gameObject()->name() + (path.empty() ? "" : "/" + path);
  return t == root ? path : "";
}

}  // namespace

void Dropdown::Show() {
  if (isShown() || !IsInteractable()) return;
  RectTransform* tmpl = templateRect.get();
  if (!tmpl) {
    Log::Error("Dropdown " + gameObject()->name() + ": no template to show the list with");
    return;
  }
  Transform* item = tmpl->Find("Viewport/Content/Item");
  if (!item) {
    Log::Error("Dropdown " + gameObject()->name() + ": the template has no Viewport/Content/Item");
    return;
  }
  // The handles point into the template, so their paths are measured there and looked up again in
  // each copied row.
  std::string labelPath = itemText.alive() ? PathBelow(itemText->transform(), item) : "Item Label";
  std::string imagePath = itemImage.alive() ? PathBelow(itemImage->transform(), item) : "";
  GameObject* list = Instantiate(tmpl->gameObject(), transform(), false);
  list->set_name("Dropdown List");
  list->SetActive(true);
  list_ = list;
  Transform* listItem = list->transform()->Find("Viewport/Content/Item");
  Transform* content = listItem->parent();
  listItem->gameObject()->SetActive(false);  // the copy's own item stays as the model
  Handle<Dropdown> self(this);
  for (int i = 0; i < static_cast<int>(options_.size()); ++i) {
    GameObject* row = Instantiate(listItem->gameObject(), content, false);
    row->set_name("Item " + std::to_string(i) + ": " + options_[i].text);
    // Rows are copied from the deactivated model, so each has to be switched on.
    row->SetActive(true);
    Transform* label = labelPath.empty() ? nullptr : row->transform()->Find(labelPath);
    if (auto* t = label ? label->gameObject()->GetComponent<Text>() : nullptr) t->set_text(options_[i].text);
    Transform* picture = imagePath.empty() ? nullptr : row->transform()->Find(imagePath);
    if (auto* img = picture ? picture->gameObject()->GetComponent<Image>() : nullptr) img->set_sprite(options_[i].image);
    if (auto* toggle = row->GetComponent<Toggle>()) {
      // Set silently and before the listener below is added, so marking the current row does not
      // count as a pick.
      toggle->SetIsOnWithoutNotify(i == value_);
      toggle->onValueChanged.AddListener([self, i](bool on) {
        Dropdown* d = self.get();
        if (!d || !on) return;
        d->set_value(i);
        d->Hide();
      });
    }
  }
}

void Dropdown::Hide() {
  if (GameObject* list = list_.get()) Destroy(list);
  // Clearing the handle makes isShown() false at once, whenever Destroy takes effect.
  list_ = nullptr;
}

}  // namespace hestrel
