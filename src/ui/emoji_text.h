#pragma once

// A text label that draws bracketed keys such as "[a1]" as square pictures
// cut from an emoji sheet, and link markup ("<a href=target>text</a>") as
// blue text that reports its target when clicked. The sheet's layout is a
// tab-separated table in a text asset, loaded once and shared by every
// label. Scene only (no script members); main thread.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/assets/asset_kinds.h"
#include "runtime/core/math.h"
#include "runtime/core/object.h"
#include "runtime/toolkit/event_system.h"
#include "runtime/toolkit/text.h"

namespace hestrel {

// One picture of the emoji sheet: its lower-left corner and side, in texture
// coordinates (0-1); `len` is the key's length where it occurs in a text.
struct EmojiInfo {
  float x = 0, y = 0, size = 0;
  int len = 0;
  friend bool operator==(const EmojiInfo&, const EmojiInfo&) = default;
};

// One link of a label's text. `startIndex` / `endIndex` are the link text's
// characters (code points) in the rewritten output text; `newStartIndex` /
// `newEndIndex` the first and past-the-end vertex of its glyphs in the built
// mesh, counted after emoji keys became single quads. `boxes` are the link
// text's rectangles in the label's local space, one a line.
struct HrefInfo {
  int endIndex = 0;
  int newEndIndex = 0;
  int startIndex = 0;
  int newStartIndex = 0;
  std::string name;
  std::vector<Rect> boxes;
};

// Setters that report whether the value changed.
struct PropertyUtility {
  template <class T>
  static bool SetColor(T& current, const T& value) {
    if (current == value) return false;
    current = value;
    return true;
  }
  // For object references: none and none, or the same object, is no change.
  template <class T>
  static bool SetClass(Handle<T>& current, const Handle<T>& value) {
    if ((!current && !value) || current.same_object(value)) return false;
    current = value;
    return true;
  }
};

class EmojiText : public Text, public IPointerClickHandler {
 public:
  using VoidOnHrefClick = std::function<void(const std::string& target)>;
  using Table = std::unordered_map<std::string, EmojiInfo>;

  EmojiText();
  EmojiText(const EmojiText& other);
  std::string TypeName() const override { return "EmojiText"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  VoidOnHrefClick onHrefClick;
  float m_EmojiOffsetY = 0;  // shift of every emoji quad, in generator pixels
  float m_EmojiOffsetX = 0;

  TextAsset* Emoji() const { return m_Emoji.get(); }
  // A changed table asset marks the whole graphic dirty.
  void set_Emoji(TextAsset* asset);

  // The text after link rewriting, rebuilt each time the vertices are marked dirty.
  const std::string& outputText() const { return m_OutputText; }
  const std::vector<HrefInfo>& hrefInfos() const { return m_HrefInfos; }

  // Rewrites every link as "<color=blue>" + its text + "</color>" and
  // records the links (their vertex ranges are filled by the mesh build).
  std::string GetOutputText(std::string_view text);
  // The text without colour, size, link, bold and italic markup and without
  // white space.
  static std::string ReplaceRichText(std::string_view text);

  // The first link box containing `localPoint` calls `onHrefClick` with
  // its target and logs it; false when no box contains it.
  bool ClickHrefAt(Vector2 localPoint);
  void OnPointerClick(PointerEventData& data) override;

  // The shared table: loaded by the first build of any label that has an
  // asset, kept for the process.
  static const Table* emojiIndex();
  // Forgets the shared table, so the next build loads it again (tests).
  static void ResetEmojiIndex();
  // Reads a table: a header line, then lines of at least six tab-separated
  // fields (key in field 1; x, y and size in fields 3 to 5). A line with too
  // few fields, a number that does not parse or a key already read is
  // skipped with a warning naming its line.
  static Table ParseEmojiTable(std::string_view text);

 protected:
  void OnPopulateMesh(VertexHelper& vh) override;
  // The canvas's end-of-frame rebuild, so link boxes are there for clicks.
  void LateUpdate() override { mesh(); }

 private:
  // An emoji key found in the built text: its glyph index and table entry.
  struct EmojiAt {
    int glyph;
    EmojiInfo info;
  };
  void FindEmoji(const std::vector<char32_t>& glyphs);
  void BuildQuads(VertexHelper& vh, Vector2 snapOffset);
  void CountHrefVertices(const std::vector<int>& glyphBefore);
  void BuildHrefBoxes(const VertexHelper& vh);

  Handle<TextAsset> m_Emoji;
  std::string m_OutputText;
  std::vector<HrefInfo> m_HrefInfos;
  TextGenerator generator_;
  std::vector<EmojiAt> emoji_;  // of the last build, in glyph order, as drawn
};

}  // namespace hestrel
