#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/core/object.h"
#include "runtime/toolkit/selectable.h"

namespace hestrel {

class Text;

// A one-line text entry. Its text is kept as UTF-16 units, as the engine
// keeps it: the character limit and the validator count units. Typed text
// (AppendText) goes through the validator one unit at a time; a surrogate
// pair is taken or refused whole, never split (by the validator or by the
// limit).
class InputField : public Selectable, public IPointerClickHandler, public ISubmitHandler {
 public:
  InputField() = default;
  InputField(const InputField& other);  // listeners and the validator stay with their field
  std::string TypeName() const override { return "InputField"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  // (text so far, insertion index, unit) -> the unit to insert, or 0 to refuse it.
  using Validator = std::function<char16_t(const std::u16string& text, int index, char16_t unit)>;
  Validator onValidateInput;
  UnityEvent<const std::string&> onValueChanged;
  UnityEvent<const std::string&> onEndEdit;

  std::string text() const;
  const std::u16string& units() const { return text_; }
  // Sets the text (cut to the limit, never inside a pair); value-changed
  // when it differs.
  void set_text(std::string_view utf8);
  int characterLimit() const { return character_limit_; }
  void set_characterLimit(int limit);
  Handle<Text> textComponent;

  bool isFocused() const { return focused_; }
  void ActivateInputField();
  // Ends the edit: edit-end with the text, when focused.
  void DeactivateInputField();
  // Types text at the end, as the keyboard would.
  void AppendText(std::string_view utf8);

  void OnPointerClick(PointerEventData&) override { ActivateInputField(); }
  void OnSubmit(PointerEventData&) override { DeactivateInputField(); }

 private:
  void Changed();
  std::u16string text_;
  int character_limit_ = 0;
  bool focused_ = false;
};

}  // namespace hestrel
