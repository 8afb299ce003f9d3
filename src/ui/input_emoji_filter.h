#pragma once

// Input helpers that go with the emoji label. `InputEmojiFilter` replaces
// emoji typed into an input field by a replacement character (the field's
// validator sees one UTF-16 unit at a time, so a character outside the basic
// plane becomes two) and mirrors the field's text into two labels;
// `EmojiFilter` copies a field's text into its child label "Text". Scene
// only (no script members); main thread.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/component.h"
#include "runtime/core/object.h"

namespace hestrel {

class InputField;
class Text;

class InputEmojiFilter : public Behaviour {
 public:
  InputEmojiFilter();
  InputEmojiFilter(const InputEmojiFilter& other);
  ~InputEmojiFilter() override;
  std::string TypeName() const override { return "InputEmojiFilter"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  // Regular expressions (.NET syntax for what these use: `\uXXXX`,
  // `\p{..}`), tried in order against one UTF-16 unit.
  std::vector<std::string> patterns;
  Handle<InputField> input;
  Handle<Text> tex;   // receives the text when editing ends
  Handle<Text> tex1;  // receives the text on every change
  char16_t replaceChar = u'#';
  std::string lastStr;

  void AddPatterns(std::string pattern) { patterns.push_back(std::move(pattern)); }
  void ClearPatterns() { patterns.clear(); }
  // The unit to insert for `added`: `replaceChar` when it is an emoji.
  char16_t MyOnValidateInput(const std::u16string& text, int index, char16_t added);
  // True when any pattern matches somewhere in `s` (UTF-16). A pattern that
  // does not compile matches nothing and is logged once.
  bool BEmoji(std::u16string_view s);

 protected:
  // Adds the surrogate and dingbat patterns, installs the validator and
  // follows the field's edit-end and value-changed events.
  void Awake() override;

 private:
  struct Compiled;
  const Compiled* Compile(const std::string& pattern);
  std::vector<std::unique_ptr<Compiled>> compiled_;
};

class EmojiFilter : public Behaviour {
 public:
  std::string TypeName() const override { return "EmojiFilter"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  Handle<InputField> input;

  // Copies the field's text into the child label named "Text" (for scene
  // event bindings); nothing without a field or a label.
  void OnInputChange();
};

}  // namespace hestrel
