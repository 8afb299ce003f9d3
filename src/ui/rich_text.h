#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/assets/sprite.h"
#include "runtime/toolkit/event_system.h"
#include "runtime/toolkit/font.h"
#include "runtime/toolkit/graphic.h"
#include "runtime/toolkit/text_generator.h"
#include "ui/rich_text_parser.h"

namespace hestrel {

class RichText;
class Camera;

// Marks the image children a rich-text label makes, so it can find and
// destroy them.
class RichTextAssetIdentify : public Behaviour {
 public:
  std::string TypeName() const override { return "RichTextAssetIdentify"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
};

// The handler a label calls with a clicked link's argument.
using StringDelegate = std::function<void(const std::string&)>;

// The run state one layout pass carries from character to character.
struct CalcCharData;

// A rich-text label: its own markup (see RichTextParser), its own line
// breaking, alignment and truncation, glyph quads with top and bottom
// colours, underline and strike segments, an optional outline, inline images
// as child image objects, and clickable links.
class RichText : public MaskableGraphic,
                 public IPointerClickHandler,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IBeginDragHandler,
                 public IEndDragHandler {
 public:
  enum class CharType { Normal = 0, UnderWire = 1, DeleteWire = 2 };
  enum class WireType { UnderWire = 0, DeleteWire = 1 };

  struct CharData {
    CharType cType = CharType::Normal;
    UIVertex vertices[4];  // top-left, top-right, bottom-right, bottom-left
  };
  struct AssetData {
    std::u16string assetPath;
    int aType = RichTextParser::RICHTEXT_RES_PATH_BASE;
    std::shared_ptr<Sprite> obj;
    float x = 0, y = 0, width = 0, height = 0, offsetX = 0, offsetY = 0, size = 1;
  };
  struct WireData {
    WireType wireType = WireType::UnderWire;
    float beginX = 0, endX = 0;
    Color32 uColor{0, 0, 255, 255};
  };
  struct LinkData {
    Rect rect;
    std::string arg;
  };
  // One laid-out line. Before alignment its quads sit relative to its left
  // edge and baseline; OnFinish moves them into the label's local space.
  struct LineData {
    float x = 0, y = 0, z = 0, width = 0, height = 0, charMaxHeight = 0, charMinY = 0, charMaxY = 0;
    RichText* richText = nullptr;
    std::vector<CharData> charDatas;
    std::vector<AssetData> assetDatas;
    std::vector<LinkData> linkDatas;

    void AddCharData(char32_t ch, const CharacterInfo& info, float beginX, float endX, Color32 top, Color32 bottom);
    bool AddWireData(const WireData* wire);
    void AddAssetData(AssetData asset, float penX);
    void AddLinkData(LinkData link, float endX);
    void OnFinish();
    void OnPopulateCharMesh(VertexHelper& vh, int& quads) const;
  };

  // Loads a picture by bundle and asset name for inline images; null when
  // there is none. It is `LoadBundleTexture` unless a test puts its own.
  using TextureSource = std::function<std::shared_ptr<Texture2D>(std::string_view bundle, std::string_view asset)>;
  static TextureSource& textureSource();
  // The picture from the bundles the resource manager holds, as the
  // client's other loads find it.
  static std::shared_ptr<Texture2D> LoadBundleTexture(std::string_view bundle, std::string_view asset);

  static constexpr std::string_view kMissingAssetLog =
      "===============RichText.LoadAsset asset not exit!!! 资源不存在！！！：";

  RichText() = default;
  RichText(const RichText& other);
  ~RichText() override;
  std::string TypeName() const override { return "RichText"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  // Script-facing properties: each write stores, then parses and/or lays out.
  const std::string& text() const { return m_Text; }
  void set_text(std::string value);
  Color32 colorValue() const { return m_TColor; }
  void set_colorValue(Color32 value);
  int maxChars() const { return m_MaxChars; }
  void set_maxChars(int value);
  bool enableRichText() const { return m_EnableRichText; }
  void set_enableRichText(bool value);
  const std::shared_ptr<Font>& font() const { return m_Font; }
  void set_font(std::shared_ptr<Font> value);
  int fontSize() const { return m_FontSize; }
  void set_fontSize(int value);
  Color32 outLineColor() const { return m_OutLineColor; }
  void set_outLineColor(Color32 value);
  // The plain layout settings: store and lay out.
  template <class T>
  void SetAndLayOut(T RichText::*field, T value) {
    this->*field = value;
    UpdateLines();
  }

  float preferredWidth() const { return m_PreferredWidth; }
  float preferredHeight() const { return m_PreferredHeight; }
  float minWidth() const { return 0; }
  float minHeight() const { return 0; }
  float flexibleWidth() const { return -1; }
  float flexibleHeight() const { return -1; }
  int layoutPriority() const { return 0; }
  void CalculateLayoutInputHorizontal() {}
  void CalculateLayoutInputVertical() {}
  std::shared_ptr<Texture2D> mainTexture() const override;

  // Pointer handlers: a click runs the link hit test with the camera of the
  // object tagged "UICamera"; down and up do nothing (they make the label a
  // click target); a drag in progress turns clicks off.
  void OnPointerClick(PointerEventData& data) override;
  void OnPointerDown(PointerEventData&) override {}
  void OnPointerUp(PointerEventData&) override {}
  void OnBeginDrag(PointerEventData&) override { m_IsDrag = true; }
  void OnEndDrag(PointerEventData&) override { m_IsDrag = false; }
  // The hit test itself, on a point in the label's local space: the first
  // link rectangle holding it (left and bottom inclusive) calls onLinkClick.
  // True when a link took it.
  bool ClickLinkAt(Vector2 localPoint);

  void ParseText();
  void UpdateLines();
  void PreLoadAsset();
  std::shared_ptr<Sprite> LoadAsset(std::string_view assetPath, std::string_view bundle);
  void UpdateAssetGo();
  void ClearAssetGo();
  void FontTextureRebuilt(Font* font);

  // Read back by tests and the script layer.
  const std::vector<LineData>& lines() const { return m_Lines; }
  const RichTextParse& parsed() const { return m_Parse; }
  const std::map<std::u16string, AssetData>& assetDataDict() const { return m_AssetDataDict; }

  StringDelegate onLinkClick;
  std::string m_Text;
  std::shared_ptr<Font> m_Font;
  int m_FontSize = 28;
  float m_LineHeght = 40;
  float m_LineSpacing = 0;
  float m_OffCharX = 8;
  int m_MaxChars = 1000;
  bool m_IsCustomWidthToNewLine = false;
  float m_CustomWidthToNewLine = 100;
  bool m_IsNeedOutLine = false;
  Color32 m_OutLineColor{0, 0, 0, 255};
  Color32 m_TColor{0, 0, 0, 255};
  bool m_IsAutoAdaptiveWidthHeight = false;
  HorizontalWrapMode m_HorizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode m_VerticalOverflow = VerticalWrapMode::Truncate;
  TextAnchor m_Alignment = TextAnchor::UpperLeft;
  bool m_EnableRichText = true;
  std::string m_RefHeightGoName = "QmrRichTextRefHeightGo";
  bool m_IsFontTextureDirty = false;
  bool m_IsPopulateMeshDone = false;
  bool m_IsDrag = false;

  // Tag handlers of the layout loop; those returning bool may decline.
  bool CalcColorBegin(CalcCharData& d);
  void CalcColorEnd(CalcCharData& d);
  bool CalcLinkBegin(CalcCharData& d);
  bool CalcLinkEnd(CalcCharData& d);
  void CalcUnderLineBegin(CalcCharData& d);
  bool CalcUnderLineEnd(CalcCharData& d);
  void CalcDelLineBegin(CalcCharData& d);
  void CalcDelLineEnd(CalcCharData& d);
  void CalcBoldBegin(CalcCharData& d);
  void CalcBoldEnd(CalcCharData& d);
  void CalcItalicBegin(CalcCharData& d);
  void CalcItalicEnd(CalcCharData& d);
  bool CalcFontSizeBegin(CalcCharData& d);
  void CalcFontSizeEnd(CalcCharData& d);
  void CalcPic(CalcCharData& d, const CharacterInfo& lt);
  void CalcNormalChar(CalcCharData& d, char32_t ch, const CharacterInfo& info);
  // False when layout must stop (a truncated line).
  bool CalcNewLine(CalcCharData& d, char32_t ch, float& W, float& H);
  void CalcAlign();

  // The parsed image-spec options of `spec` applied to an image and its
  // advance: x, y (last wins), size (factors multiply).
  static void ApplyImageOptions(std::u16string_view spec, AssetData& asset, float& advance);

 protected:
  void OnPopulateMesh(VertexHelper& vh) override;
  void Start() override;
  void Update() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  bool DispatchTag(CalcCharData& d);
  Rect LabelRect() const;
  void SplitUnderline(CalcCharData& d);
  void EndRunsAtBreak(CalcCharData& d, LineData& finished);

  std::vector<LineData> m_Lines;
  std::map<std::u16string, AssetData> m_AssetDataDict;
  float m_PreferredHeight = 0, m_PreferredWidth = 0;
  RichTextParse m_Parse;
  Vector2 laid_out_size_;
  int listener_ = 0;
};

struct CalcCharData {
  int i = 0;
  int blockType = 0;
  int blockLen = 0;
  float charX = 0;
  float charW = 0;
  int lastBlockType = -1;
  Color sclr, eclr;
  float advanceX = 0;
  float offcharX = 0;
  FontStyle fontStyle = FontStyle::Normal;
  int fontSize = 0;
  bool isSpaceOrTabChar = false;
  std::unique_ptr<RichText::WireData> underWireData;
  std::unique_ptr<RichText::WireData> deleteWireData;
  std::unique_ptr<RichText::AssetData> assetData;
  std::unique_ptr<RichText::LinkData> linkData;
  RichText::LineData* linedata = nullptr;
};

}  // namespace hestrel
