#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "runtime/assets/asset_kinds.h"
#include "runtime/core/game_object.h"
#include "runtime/core/input.h"
#include "runtime/core/screen.h"
#include "runtime/toolkit/camera.h"
#include "runtime/toolkit/canvas.h"
#include "runtime/toolkit/event_system.h"
#include "runtime/toolkit/font.h"
#include "runtime/toolkit/input_field.h"
#include "runtime/toolkit/rect_transform.h"
#include "support/world_fixture.h"
#include "ui/emoji_text.h"
#include "ui/input_emoji_filter.h"

namespace hestrel {
namespace {

// The sheet: "[a1]" and "[a12]" (keys of four and five characters) and "[b]".
constexpr const char* kTable =
    "name\tkey\tnote\tx\ty\tsize\n"
    "smile\t[a1]\t-\t0.25\t0.5\t0.125\n"
    "\n"
    "big\t[a12]\t-\t0\t0\t0.25\tmore\n"
    "small\t[b]\t-\t0.5\t0.5\t0.0625\r\n";

// Labels in the fixed-metric font at size 40 (every glyph advances 20, its
// box y -8..32, lines 40 high), pivot at the top-left, so glyph k of the
// first line covers x 20k..20k+20 and y -40..0.
class EmojiTextTest : public test::WorldTest {
 protected:
  EmojiTextTest() { EmojiText::ResetEmojiIndex(); }
  ~EmojiTextTest() override { EmojiText::ResetEmojiIndex(); }

  EmojiText* Label(Vector2 size = {400, 200}, Vector2 pivot = {0, 1}, Transform* parent = nullptr) {
    auto* go = GameObject::Create("emoji");
    if (parent) go->transform()->SetParent(parent, false);
    auto* rt = go->AddComponent<RectTransform>();
    rt->set_sizeDelta(size);
    rt->set_pivot(pivot);
    auto* label = go->AddComponent<EmojiText>();
    label->set_font(font);
    label->fontSize = 40;
    label->set_Emoji(&table);
    return label;
  }

  // Each quad of the mesh: "g<x>" for a glyph, "E<x>:<key>" for an emoji
  // (known by its texture corner), x its left edge.
  static std::vector<std::string> Quads(EmojiText& label) {
    const UIMesh& mesh = label.mesh();
    std::vector<std::string> out;
    const EmojiText::Table* index = EmojiText::emojiIndex();
    for (std::size_t q = 0; q + 3 < mesh.vertices.size(); q += 4) {
      const UIVertex& first = mesh.vertices[q];
      std::string key;
      if (index)
        for (const auto& [k, info] : *index)
          if (std::abs(first.uv0.x - (info.x + info.size / 64)) < 1e-6f &&
              std::abs(first.uv0.y - (info.y + info.size / 64)) < 1e-6f)
            key = k;
      std::string x = std::to_string(static_cast<int>(std::lround(first.position.x)));
      out.push_back(key.empty() ? "g" + x : "E" + x + ":" + key);
    }
    return out;
  }

  std::shared_ptr<Font> font = std::make_shared<FixedFont>();
  TextAsset table{"emoji", kTable};
};

using Strings = std::vector<std::string>;

TEST_F(EmojiTextTest, TableSkipsTheHeaderEmptyAndMalformedLinesWithALogLine) {
  EmojiText::Table t = EmojiText::ParseEmojiTable(
      "h\tkey\t-\tx\ty\tsize\n"
      "a\t[ok]\t-\t0.5\t+0.25\t 1e-1 \n"
      "b\t[few]\t-\t1\t2\n"
      "c\t[nan]\t-\t1\tx\t3\n"
      "d\t[ok]\t-\t9\t9\t9\n"
      "\n");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t.at("[ok]"), (EmojiInfo{0.5f, 0.25f, 0.1f, 0}));
  EXPECT_EQ(log.Count(LogLevel::Warning, "emoji table line 3 skipped (fewer than six fields)"), 1);
  EXPECT_EQ(log.Count(LogLevel::Warning, "emoji table line 4 skipped (x, y or size is not a number)"), 1);
  EXPECT_EQ(log.Count(LogLevel::Warning, "emoji table line 5 skipped (repeated key)"), 1);
  EXPECT_EQ(log.Count(LogLevel::Warning), 3);
  EXPECT_TRUE(EmojiText::ParseEmojiTable("only a header").empty());

  // The fixture's table: a line with extra fields and a CRLF line are fine.
  EmojiText::Table sheet = EmojiText::ParseEmojiTable(kTable);
  EXPECT_EQ(sheet.size(), 3u);
  EXPECT_EQ(sheet.at("[b]"), (EmojiInfo{0.5f, 0.5f, 0.0625f, 0}));
}

TEST_F(EmojiTextTest, KeysInTheTableBecomeOneQuadAndTheRestStaysText) {
  struct Case {
    const char* text;
    Strings quads;
  };
  const Case cases[] = {
      {"a[a1]b", {"g0", "E20:[a1]", "g100"}},
      {"[a1][a12][b]", {"E0:[a1]", "E80:[a12]", "E180:[b]"}},
      {"[zz]", {"g0", "g20", "g40", "g60"}},             // not in the table
      {"x[a1]", {"g0", "E20:[a1]"}},                     // a key at the very end
      {"[a1", {"g0", "g20", "g40"}},                     // never closed
      {"[[a1]]", {"g0", "E20:[a1]", "g100"}},            // the match starts at the inner bracket
      {"a [b]", {"g0", "E40:[b]"}},                      // a space takes no quad
      {"<b>[a1]</b>z", {"E0:[a1]", "g80"}},              // markup around a key
      {"<color=red>[b]</color>", {"E0:[b]"}},
      {"[a1]\n[b]", {"E0:[a1]", "E0:[b]"}},              // second line
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EmojiText* label = Label();
    label->set_text(c.text);
    EXPECT_EQ(Quads(*label), c.quads);
  }
}

TEST_F(EmojiTextTest, EmojiQuadIsASquareFromTheBracketWithTheSheetCornersAndOffsets) {
  EmojiText* label = Label();
  label->m_EmojiOffsetX = 3;
  label->m_EmojiOffsetY = -2;
  label->color = Color::red();
  label->set_text("[a1]");
  const UIMesh& mesh = label->mesh();
  ASSERT_EQ(mesh.vertices.size(), 4u);
  ASSERT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 3, 0}));
  // Bottom-left, bottom-right, top-right, top-left; size 0.125, inset 0.125 / 64.
  const float e = 0.125f / 64;
  const struct {
    float x, y, u, v;
  } want[] = {{3, -42, 0.25f + e, 0.5f + e},
              {43, -42, 0.375f - e, 0.5f + e},
              {43, -2, 0.375f - e, 0.625f - e},
              {3, -2, 0.25f + e, 0.625f - e}};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_FLOAT_EQ(mesh.vertices[k].position.x, want[k].x);
    EXPECT_FLOAT_EQ(mesh.vertices[k].position.y, want[k].y);
    EXPECT_FLOAT_EQ(mesh.vertices[k].uv0.x, want[k].u);
    EXPECT_FLOAT_EQ(mesh.vertices[k].uv0.y, want[k].v);
    EXPECT_EQ(mesh.vertices[k].color, Color32(255, 0, 0, 255));
  }
}

TEST_F(EmojiTextTest, NoEmojiWithRichTextOffOrOffThePixelGrid) {
  EmojiText* plain = Label();
  plain->supportRichText = false;
  plain->set_text("[a1]");
  EXPECT_EQ(Quads(*plain), (Strings{"g0", "g20", "g40", "g60"}));

  // A rectangle 401 wide about its centre puts the upper-left corner at
  // x -200.5: the text is snapped half a pixel and keys are drawn as text.
  EmojiText* odd = Label({401, 200}, {0.5f, 0.5f});
  odd->set_text("[a1]");
  const UIMesh& mesh = odd->mesh();
  ASSERT_EQ(mesh.vertices.size(), 16u);
  EXPECT_FLOAT_EQ(mesh.vertices[0].position.x, std::round(-200.5f));
  odd->transform()->GetComponent<RectTransform>()->set_sizeDelta({400, 200});
  EXPECT_EQ(Quads(*odd), (Strings{"E-200:[a1]"}));
}

TEST_F(EmojiTextTest, TheTableIsLoadedOnceFromTheFirstLabelThatHasOne) {
  EmojiText* none = Label();
  none->set_Emoji(nullptr);
  none->set_text("[b]");
  EXPECT_EQ(Quads(*none).size(), 3u);
  EXPECT_EQ(EmojiText::emojiIndex(), nullptr);

  EmojiText* first = Label();
  first->set_text("[b]");
  EXPECT_EQ(Quads(*first), Strings{"E0:[b]"});
  TextAsset other{"other", "h\n-\t[zz]\t-\t0\t0\t1\n"};
  EmojiText* second = Label();
  second->set_Emoji(&other);
  second->set_text("[b][zz]");
  EXPECT_EQ(Quads(*second), (Strings{"E0:[b]", "g60", "g80", "g100", "g120"}));
}

TEST_F(EmojiTextTest, LinksAreBlueAndTheirVertexRangeIsCountedAfterTheEmoji) {
  struct Link {
    std::string name;
    int start, end;
  };
  struct Case {
    const char* text;
    const char* output;
    std::vector<Link> links;
  };
  const Case cases[] = {
      {"<a href=shop>Buy</a>", "<color=blue>Buy</color>", {{"shop", 0, 12}}},
      {"[a1]<a href=x>ab</a>", "[a1]<color=blue>ab</color>", {{"x", 4, 12}}},
      {"<a href=x>ab</a>[a12]", "<color=blue>ab</color>[a12]", {{"x", 0, 8}}},
      {"<a href=x>a[b]c</a>", "<color=blue>a[b]c</color>", {{"x", 0, 12}}},
      {"[a12] <a href=x>ab</a> [zz] <a href=y>c</a>", "[a12] <color=blue>ab</color> [zz] <color=blue>c</color>",
       {{"x", 4, 12}, {"y", 28, 32}}},
      {"<a href=x>a b</a><a href=y>c</a>", "<color=blue>a b</color><color=blue>c</color>", {{"x", 0, 8}, {"y", 8, 12}}},
      {"<a href=x><b>ab</b></a>", "<color=blue><b>ab</b></color>", {{"x", 0, 8}}},
      {"<a href=x>\n</a>z", "<color=blue>\n</color>z", {{"x", 0, 0}}},  // the dot takes a line feed
      // Not link markup: a target with a space, an empty target, no closing tag.
      {"<a href=a b>x</a>", "<a href=a b>x</a>", {}},
      {"<a href=>x</a>", "<a href=>x</a>", {}},
      {"<a href=x>ab", "<a href=x>ab", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EmojiText* label = Label({1000, 200});
    label->set_text(c.text);
    EXPECT_EQ(label->outputText(), c.output);
    label->mesh();
    const auto& hrefs = label->hrefInfos();
    ASSERT_EQ(hrefs.size(), c.links.size());
    for (std::size_t k = 0; k < hrefs.size(); ++k) {
      EXPECT_EQ(hrefs[k].name, c.links[k].name);
      EXPECT_EQ(hrefs[k].newStartIndex, c.links[k].start);
      EXPECT_EQ(hrefs[k].newEndIndex, c.links[k].end);
    }
  }
  EmojiText* label = Label();
  label->color = Color::white();
  label->set_text("a<a href=x>b</a>");
  const UIMesh& mesh = label->mesh();
  ASSERT_EQ(mesh.vertices.size(), 8u);
  EXPECT_EQ(mesh.vertices[0].color, Color32(255, 255, 255, 255));
  EXPECT_EQ(mesh.vertices[4].color, Color32(0, 0, 255, 255));
}

TEST_F(EmojiTextTest, AWrappedLinkHasABoxALineAndEitherLineReportsItsTarget) {
  EmojiText* label = Label({100, 200});  // five glyphs a line
  std::vector<std::string> clicks;
  label->onHrefClick = [&](const std::string& target) { clicks.push_back(target); };
  label->set_text("<a href=go>aaa bbb</a> [b]");
  label->mesh();
  ASSERT_EQ(label->hrefInfos().size(), 1u);
  EXPECT_EQ(label->hrefInfos()[0].boxes, (std::vector<Rect>{Rect(0, -40, 60, 40), Rect(0, -80, 60, 40)}));
  EXPECT_TRUE(label->ClickHrefAt({10, -20}));
  EXPECT_TRUE(label->ClickHrefAt({50, -60}));
  EXPECT_FALSE(label->ClickHrefAt({70, -20}));  // past the link on its line
  EXPECT_FALSE(label->ClickHrefAt({10, -100}));  // the emoji on the third line
  EXPECT_EQ(clicks, (Strings{"go", "go"}));
  EXPECT_EQ(log.Count(LogLevel::Info, "点击了:go"), 2);

  // A link that starts mid-line: the next line begins left of its box.
  label->set_text("xx <a href=go>aa bbb</a>");
  label->mesh();
  EXPECT_EQ(label->hrefInfos()[0].boxes, (std::vector<Rect>{Rect(60, -40, 40, 40), Rect(0, -80, 60, 40)}));

  label->onHrefClick = nullptr;  // no handler: the hit is still logged
  EXPECT_TRUE(label->ClickHrefAt({70, -20}));
  EXPECT_EQ(log.Count(LogLevel::Info, "点击了:go"), 3);
}

TEST_F(EmojiTextTest, PointerClicksUseThePressCamera) {
  Screen::SetSize(200, 100);
  GameObject::Create("EventSystem")->AddComponent<EventSystem>();
  auto* cam = GameObject::Create("camera")->AddComponent<Camera>();
  auto* canvasGo = GameObject::Create("canvas");
  auto* canvas = canvasGo->AddComponent<Canvas>();
  canvas->renderMode = RenderMode::ScreenSpaceCamera;
  canvas->worldCamera = cam;
  canvasGo->AddComponent<GraphicRaycaster>();
  // Over the whole screen: the link "buy" covers screen x 0..60, y 60..100.
  EmojiText* label = Label({200, 100}, {0.5f, 0.5f}, canvas->transform());
  std::vector<std::string> clicks;
  label->onHrefClick = [&](const std::string& target) { clicks.push_back(target); };
  label->set_text("<a href=shop>buy</a> more");
  frames.Frame();
  auto click = [&](float x, float y) {
    Input::MovePointer(x, y);
    frames.Frame();
    Input::PressPointer();
    frames.Frame();
    Input::ReleasePointer();
    frames.Frame();
  };
  click(20, 80);
  click(120, 80);  // on the label, off the link
  EXPECT_EQ(clicks, Strings{"shop"});
  Screen::Reset();
}

// An input field with the filter, its two mirror labels set before it wakes.
class InputEmojiFilterTest : public test::WorldTest {
 protected:
  InputEmojiFilterTest() {
    auto* go = GameObject::Create("input");
    go->SetActive(false);
    field = go->AddComponent<InputField>();
    filter = go->AddComponent<InputEmojiFilter>();
    filter->input = field;
    filter->tex = GameObject::Create("tex")->AddComponent<Text>();
    filter->tex1 = GameObject::Create("tex1")->AddComponent<Text>();
    go->SetActive(true);
  }
  InputField* field;
  InputEmojiFilter* filter;
};

TEST_F(InputEmojiFilterTest, SurrogatesAndDingbatsBecomeTheReplacementCharacter) {
  EXPECT_EQ(filter->patterns, (Strings{"\\p{Cs}", "[\\u2702-\\u27B0]"}));
  struct Case {
    const char* typed;
    const char* kept;
  };
  const Case cases[] = {
      {"abc 中文", "abc 中文"},
      {"\u2702", "#"},            // first of the dingbat range
      {"\u27B0", "#"},            // last
      {"\u2701\u27B1", "\u2701\u27B1"},  // just outside it
      {"\U0001F600", "##"},       // outside the basic plane: two units, two '#'
      {"a\U0001F600b\u2764", "a##b#"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    field->set_text("");
    field->AppendText(c.typed);
    EXPECT_EQ(field->text(), c.kept);
  }
  // Lone surrogates, as the validator sees them one unit at a time.
  EXPECT_EQ(filter->MyOnValidateInput(u"", 0, 0xD800), u'#');
  EXPECT_EQ(filter->MyOnValidateInput(u"", 0, 0xDFFF), u'#');
  EXPECT_EQ(filter->MyOnValidateInput(u"", 0, 0xE000), 0xE000);

  filter->replaceChar = u'*';
  field->set_text("");
  field->AppendText("x\u2705");
  EXPECT_EQ(field->text(), "x*");
  filter->ClearPatterns();
  field->AppendText("\u2705\U0001F600");
  EXPECT_EQ(field->text(), "x*\u2705\U0001F600");
}

TEST_F(InputEmojiFilterTest, MirrorsTheTextIntoBothLabels) {
  field->ActivateInputField();
  field->AppendText("hi\u2702");
  EXPECT_EQ(filter->tex1->text(), "hi#");
  EXPECT_EQ(filter->tex->text(), "");
  field->DeactivateInputField();
  EXPECT_EQ(filter->tex->text(), "hi#");
}

TEST_F(InputEmojiFilterTest, OwnPatternsAddToTheListAndABadOneMatchesNothing) {
  filter->AddPatterns("[(");
  filter->AddPatterns("[x-z]");
  EXPECT_TRUE(filter->BEmoji(u"y"));
  EXPECT_FALSE(filter->BEmoji(u"a"));
  EXPECT_TRUE(filter->BEmoji(u"a\u2710"));
  EXPECT_EQ(log.Count(LogLevel::Warning, "InputEmojiFilter: pattern [( matches nothing"), 1);
}

TEST_F(InputEmojiFilterTest, EmojiFilterCopiesTheFieldIntoItsChildLabelText) {
  auto* holder = GameObject::Create("holder");
  auto* copier = holder->AddComponent<EmojiFilter>();
  copier->OnInputChange();  // no field: nothing
  copier->input = field;
  copier->OnInputChange();  // no child label: nothing
  auto* child = GameObject::Create("Text");
  child->transform()->SetParent(holder->transform(), false);
  auto* label = child->AddComponent<Text>();
  field->set_text("raw \U0001F600");
  copier->OnInputChange();
  EXPECT_EQ(label->text(), "raw \U0001F600");
}

}  // namespace
}  // namespace hestrel
