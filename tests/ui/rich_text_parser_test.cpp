/*
 * Checks the rich-text parser on its own, without a label or a font. Most inputs go through one
 * table that compares the parsed text, the mask, the parameters and the image specs, with helpers
 * turning the mask and the parameters into ordered maps that are easy to compare. Separate tests
 * cover lengths in UTF-16 units, very long text without a closing bracket, and the small static
 * lookups.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "runtime/core/unicode.h"
#include "ui/rich_text_parser.h"

namespace hestrel {
namespace {

using P = RichTextParser;

// The parser counts in UTF-16 units while the cases are written in UTF-8, so expected indices and
// lengths are units, not bytes.
std::u16string U(std::string_view s) { return unicode::Utf8ToUtf16(s); }
std::string N(std::u16string_view s) { return unicode::Utf16ToUtf8(s); }

// Marked entries of a mask as index -> {code, length}.
std::map<int, RichTextMark> Marks(const RichTextParse& p) {
  std::map<int, RichTextMark> out;
  // An entry with code 0 but a length left in it is listed too, so a half-cleared mark fails the
  // comparison.
  for (std::size_t i = 0; i < p.mask.size(); ++i)
    if (p.mask[i].code != 0 || p.mask[i].length != 0) out[static_cast<int>(i)] = p.mask[i];
  return out;
}

std::map<int, std::string> Params(const RichTextParse& p) {
  std::map<int, std::string> out;
  for (const auto& [k, v] : p.params) out[k] = N(v);
  return out;
}

// One row of the table. The keys of marks and params are the unit indices where tags start in the
// parsed text, and parsed includes the line break that the parser appends.
struct ParseCase {
  const char* name;
  const char* input;
  bool markup;
  const char* parsed;
  std::map<int, RichTextMark> marks;
  std::map<int, std::string> params;
  std::vector<std::string> images;
};

TEST(RichTextParserTest, MarkupAgainstMaskParametersAndImageSet) {
  // In the red example the opener takes units 0..15, the word 16..18 and the close tag starts at
  // 19 with 8 units. An opener with an argument stores that argument as its parameter, while a
  // fixed tag stores its own text. An argument has at least one unit, which is why the link with
  // nothing before its first '>' runs on to the second. The break tag turns into a line break
  // before the other tags are matched, so it can split a tag and leave it as text.
  const ParseCase cases[] = {
      {"plain letter", "a", true, "a\n", {}, {}, {}},
      {"break tag with markup", "x<r>y", true, "x\ny\n", {}, {}, {}},
      {"break tag without markup stays text", "x<r>y", false, "x<r>y\n", {}, {}, {}},
      {"no tag is marked without markup", "<b>x</b>", false, "<b>x</b>\n", {}, {}, {}},
      {"colour of 8 digits and its close",
       "<color=ff0000ff>red</color>", true, "<color=ff0000ff>red</color>\n",
       {{0, {20000, 16}}, {19, {20400, 8}}}, {{0, "ff0000ff"}, {19, "</color>"}}, {}},
      {"colour of 16 digits", "<color=ff0000ff00ff00ff>x", true, "<color=ff0000ff00ff00ff>x\n",
       {{0, {20000, 24}}}, {{0, "ff0000ff00ff00ff"}}, {}},
      {"colour of 4, 7 or 9 digits and upper-case tags stay text",
       "<color=ff00><color=ff0000f><color=ff0000ff0><COLOR=ff0000ff>", true,
       "<color=ff00><color=ff0000f><color=ff0000ff0><COLOR=ff0000ff>\n", {}, {}, {}},
      {"every fixed tag", "<u></u><b></b><i></i></size><d></d></url>", true,
       "<u></u><b></b><i></i></size><d></d></url>\n",
       {{0, {20200, 3}}, {3, {20600, 4}}, {7, {20700, 3}}, {10, {20800, 4}}, {14, {20900, 3}}, {17, {21000, 4}},
        {21, {21200, 7}}, {28, {21300, 3}}, {31, {21400, 4}}, {35, {20300, 6}}},
       {{0, "<u>"}, {3, "</u>"}, {7, "<b>"}, {10, "</b>"}, {14, "<i>"}, {17, "</i>"}, {21, "</size>"}, {28, "<d>"},
        {31, "</d>"}, {35, "</url>"}},
       {}},
      {"link takes the shortest argument", "<url=a>b>c</url>", true, "<url=a>b>c</url>\n",
       {{0, {20100, 7}}, {10, {20300, 6}}}, {{0, "a"}, {10, "</url>"}}, {}},
      {"an empty argument reaches the next '>'", "<url=>x>", true, "<url=>x>\n", {{0, {20100, 8}}}, {{0, ">x"}}, {}},
      {"a line break inside a tag is no tag", "<url=a<r>b>", true, "<url=a\nb>\n", {}, {}, {}},
      {"a missing '>' is no tag", "<res=a:b <b", true, "<res=a:b <b\n", {}, {}, {}},
      {"size digits", "<size=12>x<size=>", true, "<size=12>x<size=>\n", {{0, {21100, 9}}}, {{0, "12"}}, {}},
      {"the same image twice is one entry", "<res=ui:icons/a x=1><res=ui:icons/b><res=ui:icons/a x=1>", true,
       "<res=ui:icons/a x=1><res=ui:icons/b><res=ui:icons/a x=1>\n",
       {{0, {10200, 20}}, {20, {10200, 16}}, {36, {10200, 20}}},
       {{0, "ui:icons/a x=1"}, {20, "ui:icons/b"}, {36, "ui:icons/a x=1"}}, {"ui:icons/a x=1", "ui:icons/b"}},
      // A tag inside an image spec is marked too: each pattern scans the whole text.
      {"patterns apply one after another", "<res=<b>>", true, "<res=<b>>\n", {{0, {10200, 8}}, {5, {20700, 3}}},
       {{0, "<b"}, {5, "<b>"}}, {"<b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RichTextParse p = P::Parse(U(c.input), c.markup);
    EXPECT_EQ(N(p.text), c.parsed);
    EXPECT_EQ(p.mask.size(), p.text.size());
    EXPECT_EQ(Marks(p), c.marks);
    EXPECT_EQ(Params(p), c.params);
    std::vector<std::string> images;
    for (const auto& s : p.images) images.push_back(N(s));
    EXPECT_EQ(images, c.images);
  }
}

TEST(RichTextParserTest, LengthsCountUtf16UnitsAndLongTagsKeepTheirCode) {
  // "😀" is two units: the close tag after it starts at unit 9 + 2 = 11.
  RichTextParse p = P::Parse(U("<url=😀>x</url>"), true);
  // The opener is 5 units, the emoji 2 and the '>' 1, which makes 8. The x is unit 8, so the close
  // tag is marked at 9.
  EXPECT_EQ(p.mask[0], (RichTextMark{20100, 8}));
  EXPECT_EQ(p.mask[9], (RichTextMark{20300, 6}));

  // A link argument of 150 units: packed as code + length this would read
  // as an image tag (10200 + ... bleeds), kept apart it stays a link.
  std::string arg(150, 'a');
  p = P::Parse(U("<url=" + arg + ">x</url>"), true);
  // 5 units of opener, 150 of argument and the '>' make 156.
  EXPECT_EQ(p.mask[0], (RichTextMark{20100, 156}));
  EXPECT_EQ(N(p.params[0]), arg);
}

TEST(RichTextParserTest, LongUnclosedTextParsesInOnePass) {
  // 100,000 units of openers that never close: each scan must resume where
  // it stopped instead of searching to the end again from every opener.
  std::u16string text;
  while (text.size() < 100000) text += u"<res=<url=<color=<size=1";
  RichTextParse p = P::Parse(text, true);
  // Each piece is 24 units, so the loop stops at 4167 * 24 = 100,008 and the appended line break
  // makes 100,009. With no '>' anywhere, the mask must stay empty.
  EXPECT_EQ(p.text.size(), text.size() + 1);
  EXPECT_TRUE(Marks(p).empty());
}

TEST(RichTextParserTest, EmoteKindsPunctuationAndLog) {
  // The pairs sit on the edges of the ranges: 1..499 gives 10000, 500..999 gives 10100, and 0,
  // 1000 and negative numbers give -9999.
  const std::pair<int, int> kinds[] = {{0, -9999}, {1, 10000}, {499, 10000}, {500, 10100}, {999, 10100}, {1000, -9999}, {-3, -9999}};
  for (auto [index, kind] : kinds) EXPECT_EQ(P::GetEmoteType(index), kind) << index;
  // Full-width marks are one UTF-16 unit each, so the loop sees whole characters. The full-width
  // comma counts as punctuation, but the enumeration comma in the next list does not.
  for (char16_t c : std::u16string(u"[【】]~!！@#,，.。？?")) EXPECT_TRUE(P::IsPunctuation(c)) << static_cast<int>(c);
  for (char16_t c : std::u16string(u"a \\<>、")) EXPECT_FALSE(P::IsPunctuation(c)) << static_cast<int>(c);
  EXPECT_EQ(P::GetLog(), "为了避免不必要的性能消耗，富文本的log被屏蔽了=、=");
}

}  // namespace
}  // namespace hestrel
