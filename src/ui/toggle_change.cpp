/*
 * Remembers a label's starting colours, then swaps them with the destination colours through a
 * toggle listener. Start must run before Change, which would otherwise use the white defaults as
 * the off colours.
 */
#include "ui/toggle_change.h"

#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/toolkit/mesh_effect.h"
#include "runtime/toolkit/text.h"
#include "runtime/toolkit/toggle.h"

namespace hestrel {

void ToggleChange::Start() {
  const char* missing = nullptr;
  _toggle = GetComponent<Toggle>();
  if (!_toggle) {
    missing = "Toggle";
  } else if (!_text) {
    missing = "Text";
  } else {
    _srcTxtColor = _text->color;
    _textShadow = _text->gameObject()->GetComponent<Shadow>();
    if (!_textShadow) missing = "Shadow";
  }
  if (missing) {
    Log::Error(std::string("ToggleTextColor Error No GetComponent ") + missing);
    return;
  }
  _srcShadowColor = _textShadow->effectColor;
  // Registered only after both source colours are saved, so an on state cannot be recorded as the
  // original.
  _toggle->onValueChanged.AddListener([self = Handle<ToggleChange>(this)](bool on) {
    if (self) self->Change(on);
  });
  Change(_toggle->isOn());
}

void ToggleChange::Change(bool on) {
  Text* label = _text.get();
  if (!label) return;
  label->color = on ? _dstTxtColor : _srcTxtColor;
  if (Shadow* shadow = _textShadow.get()) {
    shadow->effectColor = on ? _dstShadowColor : _srcShadowColor;
    // The shadow is part of the label's mesh, so its new colour needs a rebuild.
    label->SetVerticesDirty();
  }
}

}  // namespace hestrel
