#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/resource_manager.h"
#include "rich_text_fixture.h"
#include "runtime/assets/asset_bundle.h"
#include "runtime/core/input.h"
#include "runtime/core/screen.h"
#include "runtime/core/unicode.h"
#include "runtime/toolkit/camera.h"
#include "runtime/toolkit/canvas.h"
#include "runtime/toolkit/event_system.h"
#include "runtime/toolkit/image.h"
#include "support/bundle_maker.h"
#include "support/client_folders.h"
#include "support/world_fixture.h"

namespace hestrel {
namespace {

using Line = RichText::LineData;

class RichTextTest : public test::WorldTest, public test::RichTextLabels {
 protected:
  // Left x of every glyph quad of a line, and its top and bottom.
  static std::vector<float> GlyphLefts(const Line& line) {
    std::vector<float> out;
    for (const auto& c : line.charDatas)
      if (c.cType == RichText::CharType::Normal) out.push_back(c.vertices[0].position.x);
    return out;
  }
  struct Segment {
    RichText::CharType type;
    float begin, end;
    Color32 color;
    bool operator==(const Segment&) const = default;
  };
  static std::vector<Segment> Segments(const Line& line) {
    std::vector<Segment> out;
    for (const auto& c : line.charDatas)
      if (c.cType != RichText::CharType::Normal)
        out.push_back({c.cType, c.vertices[0].position.x, c.vertices[1].position.x, c.vertices[0].color});
    return out;
  }
};

TEST_F(RichTextTest, LinesBreakAndStackAsTheLayoutRules) {
  struct Case {
    const char* name;
    const char* text;
    HorizontalWrapMode wrap;
    VerticalWrapMode vertical;
    float spacing;
    std::vector<float> widths;  // kept lines
    float prefW, prefH;
  };
  const auto W = HorizontalWrapMode::Wrap, O = HorizontalWrapMode::Overflow;
  const auto T = VerticalWrapMode::Truncate, VO = VerticalWrapMode::Overflow;
  const Case cases[] = {
      // 20 + 8 a glyph: the fourth brings the total to 112 and 112 - 8 >= 100.
      {"three glyphs fit a line of 100", "aaaa", W, T, 0, {76, 20}, 76, 80},
      {"overflow never wraps", "aaaa", O, T, 0, {104}, 104, 40},
      {"two newlines give three lines", "\n\n", W, VO, 5, {0, 0, 0}, 0, 130},
      {"a newline takes no room", "ab\ncd", W, T, 0, {48, 48}, 48, 80},
      // Truncate keeps the lines that fit; the preferred height still counts the one that stopped it.
      {"truncate drops what does not fit", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10", W, T, 0, {20, 20}, 20, 120},
      {"vertical overflow keeps all", "1\n2\n3", W, VO, 0, {20, 20, 20}, 20, 120},
      {"a space is laid out but not drawn", "a a", W, T, 0, {76}, 76, 40},
      {"tags take no room", "<b>a</b><color=ff0000ff>a</color>", W, T, 0, {48}, 48, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RichText* label = Label({100, 80});
    label->m_HorizontalOverflow = c.wrap;
    label->m_VerticalOverflow = c.vertical;
    label->m_LineSpacing = c.spacing;
    label->set_text(c.text);
    std::vector<float> widths;
    for (const auto& line : label->lines()) widths.push_back(line.width);
    EXPECT_EQ(widths, c.widths);
    EXPECT_EQ(label->preferredWidth(), c.prefW);
    EXPECT_EQ(label->preferredHeight(), c.prefH);
  }
}

TEST_F(RichTextTest, AHundredThousandCharactersOfMarkupLayOutInOnePass) {
  RichText* label = Label({400, 400});
  label->m_VerticalOverflow = VerticalWrapMode::Overflow;
  label->set_maxChars(100000);
  std::string text;
  for (int i = 0; i < 2500; ++i) text += "<u><color=ff0000ff>abcd</color></u>ef<r>";  // 40 units, a line each
  label->set_text(text);
  ASSERT_EQ(label->lines().size(), 2500u + 1u);  // and the empty line after the last break
  EXPECT_EQ(GlyphLefts(label->lines()[2499]).size(), 6u);
}

TEST_F(RichTextTest, SettersClampAndAShortLimitLeavesOneEmptyLine) {
  RichText* label = Label({100, 400});
  label->set_fontSize(0);
  EXPECT_EQ(label->fontSize(), 1);
  label->set_fontSize(40);
  label->set_maxChars(-5);
  EXPECT_EQ(label->maxChars(), 0);
  label->set_text("abc");
  ASSERT_EQ(label->lines().size(), 1u);
  EXPECT_EQ(label->lines()[0].height, 40);
  EXPECT_EQ(label->preferredHeight(), 40);
  // A cut through a tag leaves its start as text.
  label->set_maxChars(5);
  label->set_text("a<b>c");
  EXPECT_EQ(GlyphLefts(label->lines()[0]).size(), 2u);  // "a" and "c"
  label->set_maxChars(4);
  label->set_text("a<b>c");
  EXPECT_EQ(GlyphLefts(label->lines()[0]).size(), 1u);
  label->set_maxChars(3);
  label->set_text("a<b>c");
  EXPECT_EQ(GlyphLefts(label->lines()[0]).size(), 3u);  // "a<b" is text
}

TEST_F(RichTextTest, GlyphQuadsSitOnTheLineAndCarryTopAndBottomColours) {
  RichText* label = Label({100, 400});
  label->set_text("<color=ff0000ff00ff00ff>a</color>b");
  ASSERT_EQ(label->lines().size(), 1u);
  const Line& line = label->lines()[0];
  // Pivot at the centre: the line's top at 200, its left at -50.
  ASSERT_EQ(line.charDatas.size(), 2u);
  const auto& a = line.charDatas[0].vertices;
  EXPECT_EQ(a[0].position, Vector3(-50, 200, 0));
  EXPECT_EQ(a[2].position, Vector3(-30, 160, 0));
  EXPECT_EQ(a[0].color, Color32(255, 0, 0, 255));
  EXPECT_EQ(a[1].color, Color32(255, 0, 0, 255));
  EXPECT_EQ(a[2].color, Color32(0, 255, 0, 255));
  EXPECT_EQ(a[3].color, Color32(0, 255, 0, 255));
  EXPECT_EQ(line.charDatas[1].vertices[0].position, Vector3(-22, 200, 0));
  EXPECT_EQ(line.charDatas[1].vertices[3].color, Color32(0, 0, 0, 255));  // back to the label colour
}

TEST_F(RichTextTest, StylesAndSizesFollowTheSingleStateRules) {
  RichText* label = Label({400, 400});
  label->m_HorizontalOverflow = HorizontalWrapMode::Overflow;
  // Size 20 glyphs advance 10; a size that is no 32-bit integer is text.
  label->set_text("<size=20>a</size>a<size=99999999999>a");
  const Line& line = label->lines()[0];
  auto lefts = GlyphLefts(line);
  // "a"(10) then "a"(20) then the declined tag's 20 units as text.
  ASSERT_GE(lefts.size(), 3u);
  EXPECT_EQ(lefts[1] - lefts[0], 18);
  EXPECT_EQ(lefts[2] - lefts[1], 28);
  EXPECT_EQ(lefts.size(), 2u + 18u + 1u);

  struct StyleCase {
    const char* text;
    FontStyle want;
  };
  CalcCharData d;
  const StyleCase styles[] = {
      {"<b><i>", FontStyle::BoldAndItalic}, {"<b><i></b>", FontStyle::Italic}, {"<i><b></i>", FontStyle::Bold},
      {"<b></b>", FontStyle::Normal},        {"</i>", FontStyle::Normal},        {"<i><i></i>", FontStyle::Normal},
      {"<i><b>", FontStyle::BoldAndItalic},  {"<b><i></i>", FontStyle::Bold},
  };
  for (const auto& s : styles) {
    d.fontStyle = FontStyle::Normal;
    std::string t = s.text;
    for (std::size_t at = 0; at < t.size();) {
      std::size_t end = t.find('>', at) + 1;
      std::string tag = t.substr(at, end - at);
      if (tag == "<b>") label->CalcBoldBegin(d);
      if (tag == "</b>") label->CalcBoldEnd(d);
      if (tag == "<i>") label->CalcItalicBegin(d);
      if (tag == "</i>") label->CalcItalicEnd(d);
      at = end;
    }
    EXPECT_EQ(d.fontStyle, s.want) << s.text;
  }
}

// Records the style of every glyph the label asks for.
class StyleFont : public FixedFont {
 public:
  std::vector<std::pair<char32_t, FontStyle>> asked;

 protected:
  bool RenderGlyph(char32_t c, int size, FontStyle style, CharacterInfo& m, GlyphBitmap* b) override {
    asked.emplace_back(c, style);
    return FixedFont::RenderGlyph(c, size, style, m, b);
  }
};

TEST_F(RichTextTest, BoldItalicMarkupReachesTheFont) {
  auto font = std::make_shared<StyleFont>();
  RichText* label = Label({400, 400});
  label->set_font(font);
  label->set_text("<b><i>x</b>y</i>z");
  auto style = [&](char32_t c) {
    for (auto& [ch, st] : font->asked)
      if (ch == c) return st;
    return FontStyle::Normal;
  };
  EXPECT_EQ(style(U'x'), FontStyle::BoldAndItalic);
  EXPECT_EQ(style(U'y'), FontStyle::Italic);
  EXPECT_EQ(style(U'z'), FontStyle::Normal);
}

TEST_F(RichTextTest, UnderlinesAndStrikesSplitOnColourAndWrap) {
  using CT = RichText::CharType;
  const Color32 black(0, 0, 0, 255), red(255, 0, 0, 255);
  RichText* label = Label({100, 400});
  // Across a wrap: the segment ends at pen - spacing and goes on from 0.
  label->set_text("<u>aaaa</u>");
  ASSERT_EQ(label->lines().size(), 2u);
  EXPECT_EQ(Segments(label->lines()[0]), (std::vector<Segment>{{CT::UnderWire, -50, 26, black}}));
  EXPECT_EQ(Segments(label->lines()[1]), (std::vector<Segment>{{CT::UnderWire, -50, -30, black}}));

  // A colour change inside: touching segments in the two colours.
  label->set_text("<u>a<color=ff0000ff>b</u>");
  EXPECT_EQ(Segments(label->lines()[0]),
            (std::vector<Segment>{{CT::UnderWire, -50, -30, black}, {CT::UnderWire, -30, -2, red}}));
  // The old segment refused (empty): the new one starts at the pen.
  label->set_text("<u><color=ff0000ff>b</u>");
  EXPECT_EQ(Segments(label->lines()[0]), (std::vector<Segment>{{CT::UnderWire, -50, -30, red}}));

  // Strikes keep the label colour, ignore colour tags, and sit half a glyph up.
  label->set_text("<d>a<color=ff0000ff>b</d></d>");
  EXPECT_EQ(Segments(label->lines()[0]), (std::vector<Segment>{{CT::DeleteWire, -50, -2, black}}));
  const Line& line = label->lines()[0];
  EXPECT_EQ(line.charDatas.back().vertices[3].position.y, 160 + 20);  // bottom + charMaxHeight / 2
  EXPECT_EQ(line.charDatas.back().vertices[0].position.y, 160 + 20 + 20);  // + (underscore height 40) / 2

  // Lone closers: </u> and </url> are drawn, </d> and </color> are not.
  label->m_HorizontalOverflow = HorizontalWrapMode::Overflow;
  label->set_text("</u></url></d></color>");
  EXPECT_EQ(GlyphLefts(label->lines()[0]).size(), 10u);
}

TEST_F(RichTextTest, LinksAcrossAWrapHitOnBothLinesWithHalfOpenEdges) {
  RichText* label = Label({100, 400});
  std::vector<std::string> clicks;
  label->onLinkClick = [&](const std::string& arg) { clicks.push_back(arg); };
  label->set_text("<url=shop>aaaa</url>");
  ASSERT_EQ(label->lines().size(), 2u);
  ASSERT_EQ(label->lines()[0].linkDatas.size(), 1u);
  ASSERT_EQ(label->lines()[1].linkDatas.size(), 1u);
  EXPECT_EQ(label->lines()[0].linkDatas[0].rect, Rect(-50, 160, 76, 40));
  EXPECT_EQ(label->lines()[1].linkDatas[0].rect, Rect(-50, 120, 20, 40));
  struct Hit {
    Vector2 p;
    bool hit;
  };
  const Hit hits[] = {
      {{-50, 160}, true},  {{25.9f, 199.9f}, true}, {{26, 170}, false}, {{-50, 200}, false},
      {{-51, 170}, false}, {{-31, 121}, true},      {{-30, 130}, false}, {{-40, 119.9f}, false},
  };
  for (const auto& h : hits) {
    clicks.clear();
    EXPECT_EQ(label->ClickLinkAt(h.p), h.hit) << h.p.x << "," << h.p.y;
    EXPECT_EQ(clicks, h.hit ? std::vector<std::string>{"shop"} : std::vector<std::string>{});
  }
  PointerEventData drag;
  label->OnBeginDrag(drag);
  EXPECT_FALSE(label->ClickLinkAt({-40, 170}));
  label->OnEndDrag(drag);
  EXPECT_TRUE(label->ClickLinkAt({-40, 170}));
  // </url> ends the link and puts the colour back.
  label->set_text("<url=a><color=ff0000ff>x</url>y");
  EXPECT_EQ(label->lines()[0].charDatas[1].vertices[0].color, Color32(0, 0, 0, 255));
}

// Takes drags, as a scroll view does.
class DragSink : public Behaviour, public IDragHandler {
 public:
  void OnDrag(PointerEventData&) override {}
};

TEST_F(RichTextTest, PointerClicksThroughTheEventSystemReachTheLinkOnlyWithAUiCamera) {
  Screen::SetSize(200, 100);
  GameObject::Create("EventSystem")->AddComponent<EventSystem>();
  auto* camGo = GameObject::Create("UICamera");
  auto* cam = camGo->AddComponent<Camera>();
  auto* canvasGo = GameObject::Create("canvas");
  auto* canvas = canvasGo->AddComponent<Canvas>();
  canvas->renderMode = RenderMode::ScreenSpaceCamera;
  canvas->worldCamera = cam;
  canvasGo->AddComponent<GraphicRaycaster>();
  // Over the whole screen: the link "buy" covers screen x 0..76, y 60..100.
  RichText* label = Label({200, 100}, {0.5f, 0.5f}, canvas->transform());
  std::vector<std::string> clicks;
  label->onLinkClick = [&](const std::string& arg) { clicks.push_back(arg); };
  label->set_text("<url=shop>buy</url> more");
  frames.Frame();
  auto click = [&](Vector2 from, Vector2 to) {
    Input::MovePointer(from.x, from.y);
    frames.Frame();
    Input::PressPointer();
    frames.Frame();
    Input::MovePointer(to.x, to.y);
    frames.Frame();
    Input::ReleasePointer();
    frames.Frame();
  };
  click({20, 80}, {20, 80});
  EXPECT_TRUE(clicks.empty()) << "no object tagged UICamera yet";
  camGo->set_tag("UICamera");
  click({20, 80}, {20, 80});
  EXPECT_EQ(clicks, std::vector<std::string>{"shop"});
  click({120, 80}, {120, 80});  // on the label, off the link
  EXPECT_EQ(clicks, std::vector<std::string>{"shop"});
  // The label drags nothing itself, so a drag that ends on the link still
  // clicks, as in the engine; under a scrolling parent the drag is the
  // parent's and the press clicks nothing.
  click({20, 80}, {50, 80});
  EXPECT_EQ(clicks, (std::vector<std::string>{"shop", "shop"}));
  canvasGo->AddComponent<DragSink>();
  click({20, 80}, {50, 80});
  EXPECT_EQ(clicks, (std::vector<std::string>{"shop", "shop"}));
  Screen::Reset();
}

TEST_F(RichTextTest, MeshHasOutlineCopiesAndTheLabelIndexOrder) {
  RichText* label = Label({400, 400});
  label->m_IsNeedOutLine = true;
  label->m_OutLineColor = Color32(9, 9, 9, 255);
  label->set_text("ab<u>c</u>");
  const UIMesh& mesh = label->mesh();
  // Five quads a glyph, one for the underline.
  ASSERT_EQ(mesh.vertices.size(), 4u * (3 * 5 + 1));
  ASSERT_EQ(mesh.indices.size(), 6u * (3 * 5 + 1));
  EXPECT_EQ(std::vector<std::uint32_t>(mesh.indices.begin(), mesh.indices.begin() + 12),
            (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
  // The copies at (1, 1), (1, -1), (-1, -1), (-1, 1), in the outline colour, then the glyph.
  const Vector3 tl = label->lines()[0].charDatas[0].vertices[0].position;
  const Vector2 offsets[] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}, {0, 0}};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(mesh.vertices[4 * k].position, tl + Vector3(offsets[k].x, offsets[k].y, 0)) << k;
    EXPECT_EQ(mesh.vertices[4 * k].color, k < 4 ? Color32(9, 9, 9, 255) : Color32(0, 0, 0, 255)) << k;
  }
  EXPECT_EQ(mesh.vertices.back().color, Color32(0, 0, 0, 255));  // the underline has no outline
}

TEST_F(RichTextTest, AllNineAnchorsPlaceTheBlockAndLines) {
  // Rect 100 x 200, pivot (0.25, 0.75), one line of width 48, preferred height 40.
  struct Case {
    TextAnchor anchor;
    float x, top;
  };
  const Case cases[] = {
      {TextAnchor::UpperLeft, -25, 50},    {TextAnchor::UpperCenter, 1, 50},    {TextAnchor::UpperRight, 27, 50},
      {TextAnchor::MiddleLeft, -25, -30},  {TextAnchor::MiddleCenter, 1, -30},  {TextAnchor::MiddleRight, 27, -30},
      {TextAnchor::LowerLeft, -25, -110},  {TextAnchor::LowerCenter, 1, -110},  {TextAnchor::LowerRight, 27, -110},
  };
  for (const auto& c : cases) {
    RichText* label = Label({100, 200}, {0.25f, 0.75f});
    label->m_Alignment = c.anchor;
    label->set_text("aa");
    const Line& line = label->lines()[0];
    EXPECT_EQ(line.x, c.x) << static_cast<int>(c.anchor);
    EXPECT_EQ(line.y, c.top) << static_cast<int>(c.anchor);
    EXPECT_EQ(line.charDatas[0].vertices[0].position, Vector3(c.x, c.top, 0)) << static_cast<int>(c.anchor);
  }
  // Content taller than the rectangle starts at the top even when anchored low.
  RichText* tall = Label({100, 40}, {0.5f, 0.5f});
  tall->m_VerticalOverflow = VerticalWrapMode::Overflow;
  tall->m_Alignment = TextAnchor::LowerLeft;
  tall->set_text("a\nb\nc");
  EXPECT_EQ(tall->lines()[0].y, 20);
}

TEST_F(RichTextTest, InlineImagesTakeTheirSizeOptionsAndBecomeChildren) {
  AddTexture("ui:star", 40, 80);
  RichText* label = Label({100, 400});
  label->set_text("a<res=ui:icons/star x=4 y=-2 y=-3 size=0.5>b");
  frames.Frames(2);  // the mesh is built at the end of the first; children on the next
  const Line& line = label->lines()[0];
  ASSERT_EQ(line.assetDatas.size(), 1u);
  const auto& img = line.assetDatas[0];
  EXPECT_EQ(img.width, 20);
  EXPECT_EQ(img.height, 40);
  EXPECT_EQ(img.offsetX, 4);
  EXPECT_EQ(img.offsetY, -3);
  EXPECT_EQ(img.x, -50 + 28 + 10);  // its centre: the pen, plus half its width
  EXPECT_EQ(img.y, 160 + 20);
  EXPECT_EQ(GlyphLefts(line), (std::vector<float>{-50, -50 + 28 + 28}));  // b after the image's 20 + 8

  auto children = label->gameObject()->GetComponentsInChildren<RichTextAssetIdentify>();
  ASSERT_EQ(children.size(), 1u);
  auto* rt = children[0]->GetComponent<RectTransform>();
  EXPECT_EQ(rt->sizeDelta(), Vector2(20, 40));
  EXPECT_EQ(rt->localPosition(), Vector3(-12 + 4, 180 - 3, 0));
  EXPECT_EQ(rt->anchorMin(), Vector2(0, 1));
  EXPECT_EQ(children[0]->GetComponent<Image>()->sprite(), img.obj);

  // No mesh build, no new children; a new text replaces them and lets go of
  // the sprites the label made.
  std::int64_t id = children[0]->instance_id();
  frames.Frame();
  EXPECT_EQ(label->gameObject()->GetComponentsInChildren<RichTextAssetIdentify>()[0]->instance_id(), id);
  std::weak_ptr<Sprite> sprite = img.obj;
  EXPECT_EQ(sprite.lock(), label->assetDataDict().begin()->second.obj);
  label->set_text("x");
  frames.Frames(2);
  EXPECT_TRUE(label->gameObject()->GetComponentsInChildren<RichTextAssetIdentify>().empty());
  EXPECT_TRUE(sprite.expired());
}

TEST_F(RichTextTest, ImageOptionsParseAsTheSpecSays) {
  struct Case {
    const char* spec;
    float offX, offY, w, advance;
  };
  const Case cases[] = {
      {"b:p", 0, 0, 10, 10},
      {"b:p x=1.5 y=-2", 1.5f, -2, 10, 10},
      {"b:p size=2 size=3", 0, 0, 60, 60},
      {"b:p x= y=4", 0, 4, 10, 10},          // an empty value is skipped
      {"b:p =3 x=1", 1, 0, 10, 10},          // an empty key too
      {"b:p x=abc y=2", 0, 2, 10, 10},       // not a number: skipped
      {"b:p x=1 flag y=2", 1, 0, 10, 10},    // no '=': reading stops
      {"b:p size=0.5 w=9", 0, 0, 5, 5},      // unknown keys do nothing
  };
  for (const auto& c : cases) {
    RichText::AssetData a;
    a.width = a.height = 10;
    float advance = 10;
    RichText::ApplyImageOptions(unicode::Utf8ToUtf16(c.spec), a, advance);
    EXPECT_EQ(a.offsetX, c.offX) << c.spec;
    EXPECT_EQ(a.offsetY, c.offY) << c.spec;
    EXPECT_EQ(a.width, c.w) << c.spec;
    EXPECT_EQ(advance, c.advance) << c.spec;
  }
}

TEST_F(RichTextTest, TheReferenceChildSetsImageHeights) {
  AddTexture("ui:tall", 60, 120);
  RichText* label = Label({400, 400});
  auto* ref = GameObject::Create("QmrRichTextRefHeightGo");
  ref->transform()->SetParent(label->transform(), false);
  ref->AddComponent<RectTransform>()->set_sizeDelta({10, 30});
  label->set_text("<res=ui:tall>");
  ASSERT_EQ(label->lines()[0].assetDatas.size(), 1u);
  EXPECT_EQ(label->lines()[0].assetDatas[0].width, 15);
  EXPECT_EQ(label->lines()[0].assetDatas[0].height, 30);
}

TEST_F(RichTextTest, AMissingImageLogsAndIsDrawnAsText) {
  RichText* label = Label({800, 400});
  label->set_text("x <res=ui:icons/none>");
  EXPECT_EQ(log.Count("===============RichText.LoadAsset asset not exit!!! 资源不存在！！！：icons/none"), 1);
  // x, then the 19 units of the tag, its '<' included after the space.
  EXPECT_EQ(GlyphLefts(label->lines()[0]).size(), 1u + 19u);
  EXPECT_TRUE(label->lines()[0].assetDatas.empty());
  // A spec without ':' loads nothing and logs nothing.
  label->set_text("<res=plain>");
  EXPECT_EQ(log.Count("asset not exit"), 1);
}

// Labels with the client's own picture loader: the resource manager over
// bundles made in memory.
class RichTextFromBundles : public test::WorldTest {
 protected:
  void SetUp() override { saved_ = test::EnterClientFolders(dir_); }
  void TearDown() override {
    ResourceManager::ResetForTest();
    AssetStore::Reset();
    test::LeaveClientFolders(saved_);
  }
  RichText* Label() {
    auto* go = GameObject::Create("label");
    go->AddComponent<RectTransform>()->set_sizeDelta({800, 400});
    auto* label = go->AddComponent<RichText>();
    label->set_font(font);
    label->set_fontSize(40);
    return label;
  }
  std::shared_ptr<Font> font = std::make_shared<FixedFont>();
  test::TempDir dir_;
  ApplicationPaths saved_;
};

TEST_F(RichTextFromBundles, InlineImagesComeFromTheLoadedBundles) {
  ResourceManager::AddBundle("icons.u3d",
                             AssetBundle::LoadFromMemory(test::MakeBundle(
                                 {{"assets/ui/coin.png", test::MakePng(24, 16)}, {"assets/ui/note.txt", "no picture"}})),
                             false);
  RichText* label = Label();
  label->set_text("a<res=icons:ui/coin>b");
  frames.Frames(2);  // the mesh at the end of the first frame, the image child on the next
  ASSERT_EQ(label->lines()[0].assetDatas.size(), 1u);
  const auto& image = label->lines()[0].assetDatas[0];
  EXPECT_EQ(image.width, 24);
  EXPECT_EQ(image.height, 16);
  EXPECT_EQ(image.obj->texture().get(), ResourceManager::LoadAsset<Texture2D>("icons", "coin"));
  auto children = label->gameObject()->GetComponentsInChildren<RichTextAssetIdentify>();
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0]->GetComponent<Image>()->sprite(), image.obj);

  // Nothing to show: no picture of that name, an entry that is no picture, a
  // bundle nobody loaded, and the bundle once unloaded.
  const char* missing[][2] = {
      {"<res=icons:ui/none>", "ui/none"},
      {"<res=icons:ui/note>", "ui/note"},
      {"<res=other:ui/coin>", "ui/coin"},
  };
  for (const auto& [text, path] : missing) {
    label->set_text(text);
    EXPECT_TRUE(label->lines()[0].assetDatas.empty()) << text;
    EXPECT_EQ(log.Count(std::string(RichText::kMissingAssetLog) + path), 1) << text;
  }
  ResourceManager::UnloadBundle("icons", false);
  label->set_text("<res=icons:ui/coin>");
  EXPECT_TRUE(label->lines()[0].assetDatas.empty());
  EXPECT_EQ(log.Count(std::string(RichText::kMissingAssetLog) + "ui/coin"), 2);
}

TEST_F(RichTextTest, AutoAdaptResizesByTheOverflowModes) {
  struct Case {
    HorizontalWrapMode h;
    VerticalWrapMode v;
    Vector2 size;
  };
  const Case cases[] = {
      {HorizontalWrapMode::Overflow, VerticalWrapMode::Overflow, {104, 40}},
      {HorizontalWrapMode::Overflow, VerticalWrapMode::Truncate, {104, 400}},
      {HorizontalWrapMode::Wrap, VerticalWrapMode::Overflow, {100, 80}},
      {HorizontalWrapMode::Wrap, VerticalWrapMode::Truncate, {100, 400}},
  };
  for (const auto& c : cases) {
    RichText* label = Label({100, 400});
    label->m_IsAutoAdaptiveWidthHeight = true;
    label->m_HorizontalOverflow = c.h;
    label->m_VerticalOverflow = c.v;
    label->set_text("aaaa");
    frames.Frames(3);
    EXPECT_EQ(label->rectTransform()->rect().size(), c.size) << static_cast<int>(c.h) << static_cast<int>(c.v);
    // Settled: further frames build no new mesh.
    int builds = label->rebuildCount();
    frames.Frames(3);
    EXPECT_EQ(label->rebuildCount(), builds);
  }
}

TEST_F(RichTextTest, ARectChangeOrOwnFontRebuildLaysOutAgain) {
  RichText* label = Label({100, 400});
  label->set_text("aaaa");
  ASSERT_EQ(label->lines().size(), 2u);
  label->rectTransform()->set_sizeDelta({200, 400});
  label->mesh();
  EXPECT_EQ(label->lines().size(), 1u);

  FixedFont other;
  label->FontTextureRebuilt(&other);
  EXPECT_FALSE(label->m_IsFontTextureDirty);
  label->FontTextureRebuilt(font.get());
  EXPECT_TRUE(label->m_IsFontTextureDirty);
}

TEST_F(RichTextTest, StartTakesTheBuiltInFontAndDestroyLetsGo) {
  AddTexture("ui:star", 10, 10);
  auto* go = GameObject::Create("label");
  go->AddComponent<RectTransform>()->set_sizeDelta({400, 100});
  auto* label = go->AddComponent<RichText>();
  label->m_Text = "<res=ui:star>";
  bool called = false;
  label->onLinkClick = [&](const std::string&) { called = true; };
  frames.Frames(2);
  ASSERT_NE(label->font(), nullptr);
  EXPECT_EQ(label->lines().size(), 1u);
  EXPECT_EQ(go->GetComponentsInChildren<RichTextAssetIdentify>().size(), 1u);
  std::weak_ptr<Sprite> sprite = label->assetDataDict().begin()->second.obj;
  DestroyImmediate(go);
  frames.Frame();
  EXPECT_TRUE(sprite.expired());
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace hestrel
