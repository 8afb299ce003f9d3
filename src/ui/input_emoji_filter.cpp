/*
 * Checks typed characters against regular expressions and swaps the matching ones for a
 * replacement. Awake fills the pattern list and hooks the field; from then on each typed unit goes
 * from the validator to BEmoji, which gets compiled patterns from a cache that Compile fills on
 * first use. A second, independent component copies a field's text into a label when its handler
 * is called.
 */
#include "ui/input_emoji_filter.h"

// PCRE2 needs this before its header: it maps the unsuffixed names to the 16-bit library, which
// matches the char16_t text used here.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/transform.h"
#include "runtime/core/unicode.h"
#include "runtime/toolkit/input_field.h"
#include "runtime/toolkit/text.h"

namespace hestrel {

// One pattern, compiled for UTF-16 units taken as they come (a lone
// surrogate is a character of category Cs, not an encoding error), with
// `\uXXXX` escapes as .NET reads them. `code` is null when it did not compile.
struct InputEmojiFilter::Compiled {
  std::string pattern;
  pcre2_code* code = nullptr;
  pcre2_match_data* match = nullptr;
  explicit Compiled(std::string p) : pattern(std::move(p)) {
    std::u16string units = unicode::Utf8ToUtf16(pattern);
    int error = 0;
    PCRE2_SIZE offset = 0;
    code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(units.data()), units.size(), PCRE2_ALT_BSUX | PCRE2_UCP, &error,
                         &offset, nullptr);
    if (!code) {
      PCRE2_UCHAR message[256];
      pcre2_get_error_message(error, message, 256);
      std::u16string text;
      for (const PCRE2_UCHAR* m = message; *m; ++m) text += static_cast<char16_t>(*m);
      Log::Warning("InputEmojiFilter: pattern " + pattern + " matches nothing: " + unicode::Utf16ToUtf8(text) +
                   " at " + std::to_string(offset));
      return;
    }
    match = pcre2_match_data_create_from_pattern(code, nullptr);
  }
  ~Compiled() {
    // Both functions accept null, so a pattern that failed to compile needs no special case.
    pcre2_match_data_free(match);
    pcre2_code_free(code);
  }
  // A copy would free the same PCRE2 objects twice.
  Compiled(const Compiled&) = delete;
  Compiled& operator=(const Compiled&) = delete;
  bool Matches(std::u16string_view s) const {
    // The search is not anchored, so a match anywhere in the text counts. Negative results cover
    // both "no match" and matching errors; either way the answer is false.
    return code && pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), 0, 0, match, nullptr) >= 0;
  }
};

InputEmojiFilter::InputEmojiFilter() = default;
InputEmojiFilter::~InputEmojiFilter() = default;

// The compiled cache is left out because its unique pointers cannot be copied; the copy compiles
// its patterns again when it first needs them.
InputEmojiFilter::InputEmojiFilter(const InputEmojiFilter& other)
    : Behaviour(other),
      patterns(other.patterns),
      input(other.input),
      tex(other.tex),
      tex1(other.tex1),
      replaceChar(other.replaceChar),
      lastStr(other.lastStr) {}

void InputEmojiFilter::Awake() {
  // Patterns are added before the field is looked up, so BEmoji works even without a field.
  AddPatterns("\\p{Cs}");           // UTF-16 surrogates: everything outside the basic plane
  AddPatterns("[\\u2702-\\u27B0]");  // dingbats
  InputField* field = input.get();
  if (!field) return;
  // The field may outlive this component, so the handlers hold a handle instead of `this`. Once
  // the component is gone, the validator passes characters through unchanged and the listeners do
  // nothing.
  Handle<InputEmojiFilter> self(this);
  field->onValidateInput = [self](const std::u16string& text, int index, char16_t added) {
    InputEmojiFilter* filter = self.get();
    return filter ? filter->MyOnValidateInput(text, index, added) : added;
  };
  field->onEndEdit.AddListener([self](const std::string& text) {
    if (InputEmojiFilter* filter = self.get(); filter && filter->tex) filter->tex->set_text(text);
  });
  field->onValueChanged.AddListener([self](const std::string& text) {
    if (InputEmojiFilter* filter = self.get(); filter && filter->tex1) filter->tex1->set_text(text);
  });
}

char16_t InputEmojiFilter::MyOnValidateInput(const std::u16string&, int, char16_t added) {
  if (patterns.empty()) return added;
  // U+1F600 arrives as D83D and then DE00; each is a surrogate, so with the default replacement
  // the field gets "##". U+2708 is a single unit in the dingbat range and gives one "#".
  return BEmoji(std::u16string_view(&added, 1)) ? replaceChar : added;
}

// Failed patterns are cached too, which is why their warning appears once. Entries are held by
// pointer, so a returned address stays valid when the vector grows.
const InputEmojiFilter::Compiled* InputEmojiFilter::Compile(const std::string& pattern) {
  for (const auto& c : compiled_)
    if (c->pattern == pattern) return c.get();
  return compiled_.emplace_back(std::make_unique<Compiled>(pattern)).get();
}

bool InputEmojiFilter::BEmoji(std::u16string_view s) {
  for (const std::string& pattern : patterns)
    if (Compile(pattern)->Matches(s)) return true;
  return false;
}

void EmojiFilter::OnInputChange() {
  InputField* field = input.get();
  // The label is looked up under this component's own object, not under the field's.
  Transform* child = field ? transform()->Find("Text") : nullptr;
  Text* label = child ? child->gameObject()->GetComponent<Text>() : nullptr;
  if (label) label->set_text(field->text());
}

}  // namespace hestrel
