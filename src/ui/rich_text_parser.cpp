/*
 * Finds label markup and records it beside the text instead of cutting it out: the first unit of a
 * recognised tag gets a code and a length in a mask as long as the text. Parse first settles the
 * final text, line breaks and closing newline included, then hands each row of the tag table to
 * ParseSingle, which fills in marks, parameters and images. The marks are indexes into that text,
 * so it must not change once the mask has been sized.
 */
#include "ui/rich_text_parser.h"

namespace hestrel {
namespace {

using P = RichTextParser;

constexpr std::u16string_view kBreakTag = u"<r>";

bool IsHex(char16_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsDigit(char16_t c) { return c >= '0' && c <= '9'; }

// A match: [start, end) and the value's span.
struct Match {
  std::size_t start = 0, end = 0;
  std::size_t valueStart = 0, valueEnd = 0;
};

// Finds the next '>' or '\n' at or after a position; the positions asked for
// only grow, so each search resumes where the last one stopped and a text
// full of unclosed tags is still scanned once.
class NextStop {
 public:
  explicit NextStop(std::u16string_view text) : text_(text) {}
  // The first '>' at or after `from` before any '\n', or npos.
  std::size_t CloseAt(std::size_t from) {
    if (gt_ == kUnset || (gt_ != std::u16string_view::npos && gt_ < from)) gt_ = text_.find(u'>', from);
    if (nl_ == kUnset || (nl_ != std::u16string_view::npos && nl_ < from)) nl_ = text_.find(u'\n', from);
    if (gt_ == std::u16string_view::npos) return gt_;
    if (nl_ != std::u16string_view::npos && nl_ < gt_) return std::u16string_view::npos;
    return gt_;
  }

 private:
  // Means not searched yet. It must differ from npos, which is kept as the lasting answer that no
  // such unit is left.
  static constexpr std::size_t kUnset = static_cast<std::size_t>(-2);
  std::u16string_view text_;
  std::size_t gt_ = kUnset, nl_ = kUnset;
};

// "<prefix(.+?)>": at least one unit that is not a newline, then up to the
// first '>' (the first unit may itself be a '>').
bool LazyTag(std::u16string_view text, std::size_t start, std::size_t prefix, NextStop& stops, Match& m) {
  std::size_t value = start + prefix;
  if (value >= text.size() || text[value] == u'\n') return false;
  // Searching from value + 1 keeps the value non-empty. A res tag at 0 with the value "a" has
  // value 5 and close 6, so the match is [0, 7) and the value [5, 6).
  std::size_t close = stops.CloseAt(value + 1);
  if (close == std::u16string_view::npos) return false;
  m = {start, close + 1, value, close};
  return true;
}

std::size_t HexRun(std::u16string_view text, std::size_t at, std::size_t limit) {
  std::size_t n = 0;
  while (n < limit && at + n < text.size() && IsHex(text[at + n])) ++n;
  return n;
}

// "<color=" then 8 hex digits and '>', else 16 and '>'.
bool ColorTag(std::u16string_view text, std::size_t start, Match& m) {
  constexpr std::size_t prefix = 7;  // "<color="
  std::size_t value = start + prefix;
  std::size_t hex = HexRun(text, value, 16);
  for (std::size_t n : {std::size_t{8}, std::size_t{16}}) {
    // With 8 digits in a tag at 0, the '>' sits at 15: the match is [0, 16) and the value [7, 15).
    // A run of 12 digits fails both lengths, since the unit after the eighth is another digit.
    if (hex >= n && value + n < text.size() && text[value + n] == u'>') {
      m = {start, value + n + 1, value, value + n};
      return true;
    }
  }
  return false;
}

// "<size=" then one or more digits and '>'.
bool SizeTag(std::u16string_view text, std::size_t start, Match& m) {
  constexpr std::size_t prefix = 6;  // "<size="
  std::size_t value = start + prefix, end = value;
  while (end < text.size() && IsDigit(text[end])) ++end;
  // The digits stay text and are not range-checked. A size of 24 in a tag at 0 gives the value [6,
  // 8) and the match [0, 9).
  if (end == value || end >= text.size() || text[end] != u'>') return false;
  m = {start, end + 1, value, end};
  return true;
}

std::u16string_view PrefixOf(P::Pattern pattern, std::u16string_view literal) {
  switch (pattern) {
    case P::Pattern::Res: return u"<res=";
    case P::Pattern::Color: return u"<color=";
    case P::Pattern::Url: return u"<url=";
    case P::Pattern::SizeDigits: return u"<size=";
    case P::Pattern::Literal: return literal;
  }
  return literal;
}

struct TableRow {
  P::Pattern pattern;
  std::u16string_view literal;
  int code;
};

// No row's opening text begins another row's, so one index can match one row at most and no row
// overwrites another's mark.
constexpr TableRow kTable[] = {
    {P::Pattern::Res, {}, P::RICHTEXT_RES_PATH_BASE},
    {P::Pattern::Color, {}, P::RICHTEXT_COLOR_BASE},
    {P::Pattern::Url, {}, P::RICHTEXT_LINK_BASE},
    {P::Pattern::Literal, u"<u>", P::RICHTEXT_UNDER_LINE_BASE},
    {P::Pattern::Literal, u"</url>", P::RICHTEXT_LINK_END},
    {P::Pattern::Literal, u"</color>", P::RICHTEXT_COLOR_END},
    {P::Pattern::Literal, u"</u>", P::RICHTEXT_UNDER_LINE_END},
    {P::Pattern::Literal, u"<b>", P::RICHTEXT_BOLD_BASE},
    {P::Pattern::Literal, u"</b>", P::RICHTEXT_BOLD_END},
    {P::Pattern::Literal, u"<i>", P::RICHTEXT_ITALIC_BASE},
    {P::Pattern::Literal, u"</i>", P::RICHTEXT_ITALIC_END},
    {P::Pattern::SizeDigits, {}, P::RICHTEXT_SIZE_BASE},
    {P::Pattern::Literal, u"</size>", P::RICHTEXT_SIZE_END},
    {P::Pattern::Literal, u"<d>", P::RICHTEXT_DELETE_LINE_BASE},
    {P::Pattern::Literal, u"</d>", P::RICHTEXT_DELETE_LINE_END},
};

}  // namespace

RichTextParse RichTextParser::Parse(std::u16string_view text, bool enableRichText) {
  RichTextParse out;
  out.text.reserve(text.size() + 1);
  if (enableRichText) {
    std::size_t at = 0;
    // Breaks are replaced before any tag is matched, so a break inside a res or url value becomes
    // a newline and stops that tag from matching.
    for (std::size_t hit; (hit = text.find(kBreakTag, at)) != std::u16string_view::npos; at = hit + kBreakTag.size()) {
      out.text.append(text.substr(at, hit - at));
      out.text += u'\n';
    }
    out.text.append(text.substr(at));
  } else {
    out.text.append(text);
  }
  out.text += u'\n';
  // Sized after the closing newline so that it has an entry too: "a", a break tag and "b" become 4
  // units and 4 marks.
  out.mask.assign(out.text.size(), {});
  if (enableRichText)
    for (const auto& row : kTable) ParseSingle(out, row.pattern, row.literal, row.code);
  return out;
}

void RichTextParser::ParseSingle(RichTextParse& out, Pattern pattern, std::u16string_view literal, int code) {
  std::u16string_view text = out.text;
  std::u16string_view prefix = PrefixOf(pattern, literal);
  // An empty prefix would be found at every position with a match of length 0, and the loop below
  // would never advance.
  if (prefix.empty()) return;
  NextStop stops(text);
  std::size_t from = 0;
  while (true) {
    std::size_t start = text.find(prefix, from);
    if (start == std::u16string_view::npos) return;
    Match m;
    bool found = false;
    switch (pattern) {
      case Pattern::Res:
      case Pattern::Url: found = LazyTag(text, start, prefix.size(), stops, m); break;
      case Pattern::Color: found = ColorTag(text, start, m); break;
      case Pattern::SizeDigits: found = SizeTag(text, start, m); break;
      case Pattern::Literal:
        found = true;
        m = {start, start + prefix.size(), start, start + prefix.size()};
        break;
    }
    if (!found) {
      // Moves on by one unit only, so a valid tag that starts inside the failed one is still
      // found.
      from = start + 1;
      continue;
    }
    std::u16string value(text.substr(m.valueStart, m.valueEnd - m.valueStart));
    out.mask[start] = {code, static_cast<std::int32_t>(m.end - m.start)};
    // The set filters repeats while the vector keeps first-seen order. This has to run before the
    // value is moved into the parameters.
    if (code == RICHTEXT_RES_PATH_BASE && out.imageSet.insert(value).second) out.images.push_back(value);
    out.params[static_cast<int>(start)] = std::move(value);
    from = m.end;
  }
}

// 1 to 499 is a still emote and 500 to 999 an animated one; 0, negatives and 1000 upwards are
// unknown.
int RichTextParser::GetEmoteType(int index) {
  if (index >= ANIM_EMOTE_IDX_BEGIN && index < ANIM_EMOTE_IDX_END + 1) return RICHTEXT_ANIM_EMOTE_BASE;
  if (index > 0 && index < ANIM_EMOTE_IDX_BEGIN) return RICHTEXT_EMOTE_BASE;
  return RICHTEXT_UNKNOWN;
}

bool RichTextParser::IsPunctuation(char16_t ch) {
  constexpr std::u16string_view kMarks = u"[【】]~!！@#,，.。？?";
  return kMarks.find(ch) != std::u16string_view::npos;
}

std::string RichTextParser::GetLog() { return "为了避免不必要的性能消耗，富文本的log被屏蔽了=、="; }

}  // namespace hestrel
