#include "runtime/toolkit/input_field.h"

#include "runtime/core/unicode.h"
#include "runtime/toolkit/text.h"

namespace hestrel {

InputField::InputField(const InputField& other)
    : Selectable(other), textComponent(other.textComponent), text_(other.text_), character_limit_(other.character_limit_) {}

std::string InputField::text() const { return unicode::Utf16ToUtf8(text_); }

namespace {

// The longest prefix of `s` of at most `limit` units that does not end
// inside a surrogate pair.
std::size_t CutAt(const std::u16string& s, std::size_t limit) {
  if (s.size() <= limit) return s.size();
  if (limit > 0 && unicode::IsHighSurrogate(s[limit - 1]) && unicode::IsLowSurrogate(s[limit])) return limit - 1;
  return limit;
}

}  // namespace

void InputField::set_text(std::string_view utf8) {
  std::u16string next = unicode::Utf8ToUtf16(utf8);
  if (character_limit_ > 0) next.resize(CutAt(next, static_cast<std::size_t>(character_limit_)));
  if (next == text_) return;
  text_ = std::move(next);
  Changed();
}

void InputField::set_characterLimit(int limit) {
  character_limit_ = limit < 0 ? 0 : limit;
  if (character_limit_ > 0 && text_.size() > static_cast<std::size_t>(character_limit_)) {
    text_.resize(CutAt(text_, static_cast<std::size_t>(character_limit_)));
    Changed();
  }
}

void InputField::ActivateInputField() {
  if (IsInteractable()) focused_ = true;
}

void InputField::DeactivateInputField() {
  if (!focused_) return;
  focused_ = false;
  onEndEdit.Invoke(text());
}

void InputField::AppendText(std::string_view utf8) {
  std::u16string in = unicode::Utf8ToUtf16(utf8);
  bool changed = false;
  for (std::size_t i = 0; i < in.size(); ++i) {
    bool pair = unicode::IsHighSurrogate(in[i]) && i + 1 < in.size() && unicode::IsLowSurrogate(in[i + 1]);
    std::size_t need = pair ? 2 : 1;
    if (character_limit_ > 0 && text_.size() + need > static_cast<std::size_t>(character_limit_)) break;
    char16_t a = in[i], b = pair ? in[i + 1] : 0;
    if (onValidateInput) {
      a = onValidateInput(text_, static_cast<int>(text_.size()), a);
      if (pair && a != 0) {
        std::u16string with = text_ + a;
        b = onValidateInput(with, static_cast<int>(with.size()), b);
      }
    }
    i += need - 1;
    if (a == 0 || (pair && b == 0)) continue;  // refused: a pair goes whole
    if (pair && !(unicode::IsHighSurrogate(a) && unicode::IsLowSurrogate(b))) {
      // The validator replaced half a pair: keep what it gave, as two plain units only when neither is a lone half.
      if (unicode::IsSurrogate(a) || unicode::IsSurrogate(b)) continue;
    } else if (!pair && unicode::IsSurrogate(a)) {
      continue;  // a lone half is never inserted
    }
    text_ += a;
    if (pair) text_ += b;
    changed = true;
  }
  if (changed) Changed();
}

void InputField::Changed() {
  if (Text* label = textComponent.get()) label->set_text(text());
  onValueChanged.Invoke(text());
}

}  // namespace hestrel
