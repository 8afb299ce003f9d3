#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace hestrel {

// One entry of the parse mask: at the first unit of a recognised tag, its
// code and the length of the whole match in UTF-16 units; zero elsewhere.
// Code and length are kept apart (not packed as code + length), so a tag of
// 100 units or more still decodes to its own code and length.
struct RichTextMark {
  std::int32_t code = 0;
  std::int32_t length = 0;
  bool operator==(const RichTextMark&) const = default;
};

// What a parse hands the label: the parsed text (UTF-16), one mark a unit,
// the parameter of every tag by its first index, and the distinct image
// specs in the order they first appear.
struct RichTextParse {
  std::u16string text;
  std::vector<RichTextMark> mask;
  std::map<int, std::u16string> params;
  std::vector<std::u16string> images;

  // For lookups while parsing.
  std::unordered_set<std::u16string> imageSet;
};

// The label markup's parser. Stateless: every call builds its results afresh.
// Strings are UTF-16, as the markup's lengths count UTF-16 units.
class RichTextParser {
 public:
  static constexpr int RICHTEXT_MULL_BASE = 100;
  static constexpr int RICHTEXT_EMOTE_BASE = 10000;
  static constexpr int RICHTEXT_ANIM_EMOTE_BASE = 10100;
  static constexpr int RICHTEXT_RES_PATH_BASE = 10200;
  static constexpr int RICHTEXT_CICON_BASE = 10300;
  static constexpr int RICHTEXT_COLOR_BASE = 20000;
  static constexpr int RICHTEXT_LINK_BASE = 20100;
  static constexpr int RICHTEXT_UNDER_LINE_BASE = 20200;
  static constexpr int RICHTEXT_LINK_END = 20300;
  static constexpr int RICHTEXT_COLOR_END = 20400;
  static constexpr int RICHTEXT_ENTER = 20500;
  static constexpr int RICHTEXT_UNDER_LINE_END = 20600;
  static constexpr int RICHTEXT_BOLD_BASE = 20700;
  static constexpr int RICHTEXT_BOLD_END = 20800;
  static constexpr int RICHTEXT_ITALIC_BASE = 20900;
  static constexpr int RICHTEXT_ITALIC_END = 21000;
  static constexpr int RICHTEXT_SIZE_BASE = 21100;
  static constexpr int RICHTEXT_SIZE_END = 21200;
  static constexpr int RICHTEXT_DELETE_LINE_BASE = 21300;
  static constexpr int RICHTEXT_DELETE_LINE_END = 21400;
  static constexpr int RICHTEXT_UNKNOWN = -9999;
  static constexpr int FIXED_LEN_COLOR_BLOCK = 16;
  static constexpr int FIXED_LEN_COLOR_MORPH_BLOCK = 24;
  static constexpr int EMOTE_IDX_BEGIN = 1;
  static constexpr int EMOTE_IDX_END = 499;
  static constexpr int ANIM_EMOTE_IDX_BEGIN = 500;
  static constexpr int ANIM_EMOTE_IDX_END = 999;

  // The tag patterns, in the order they are applied.
  enum class Pattern {
    Res,         // <res=(.+?)>
    Color,       // <color=([0-9a-fA-F]{8}|[0-9a-fA-F]{16})>
    Url,         // <url=(.+?)>
    Literal,     // a fixed tag such as <u> or </url>
    SizeDigits,  // <size=(\d+)>
  };

  // Appends "\n"; with markup on, turns every "<r>" into "\n" and marks the
  // tags. With markup off the mask stays zero and the tables empty.
  static RichTextParse Parse(std::u16string_view text, bool enableRichText);

  // Marks every match of one pattern, left to right and without overlap.
  // `literal` is the tag for Pattern::Literal.
  static void ParseSingle(RichTextParse& out, Pattern pattern, std::u16string_view literal, int code);

  static int GetEmoteType(int index);
  static bool IsPunctuation(char16_t ch);
  static std::string GetLog();
};

}  // namespace hestrel
