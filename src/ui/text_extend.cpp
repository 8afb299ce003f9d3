/*
 * Shifts and lifts the vertices of a label's triangle stream in two optional steps. Spacing runs
 * before the warp because the warp measures the text's left and right ends, which spacing moves.
 * Both steps edit vertexList in place, and ModifyMesh then replaces the mesh with it.
 */
#include "ui/text_extend.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/game_object.h"
#include "runtime/toolkit/text.h"

namespace hestrel {
namespace {

TextExtend::Align AlignOf(TextAnchor anchor) {
  switch (anchor) {
    case TextAnchor::UpperLeft:
    case TextAnchor::MiddleLeft:
    case TextAnchor::LowerLeft: return TextExtend::Align::Left;
    case TextAnchor::UpperCenter:
    case TextAnchor::MiddleCenter:
    case TextAnchor::LowerCenter: return TextExtend::Align::Center;
    default: return TextExtend::Align::Right;
  }
}

}  // namespace

// With four characters, Left gives 0, 1, 2, 3; Right gives -3, -2, -1, 0; Center gives -1.5, -0.5,
// 0.5, 1.5. With three, Center gives -1, 0, 1.
float TextExtend::Shift(Align align, int column, int count) {
  // The stream form: r = 6 x column + k for the glyph's k-th vertex, with
  // integer divisions truncating toward zero; k never changes the result.
  const int r = column * 6;
  switch (align) {
    case Align::Left: return static_cast<float>(r / 6);
    case Align::Right: return static_cast<float>((r - 6 * count + 1) / 6);
    case Align::Center: return static_cast<float>(r / 6 - count / 2) + (count % 2 == 0 ? 0.5f : 0.0f);
  }
  return 0;
}

void TextExtend::ModifyMesh(VertexHelper& vh) {
  if (!IsActive()) return;
  vh.GetUIVertexStream(vertexList);
  if (vertexList.empty()) return;
  if (_useColSpacing) ApplySpacing();
  if (_useWarp) ApplyWarp();
  vh.Clear();
  vh.AddUIVertexTriangleStream(vertexList);
}

void TextExtend::ApplySpacing() {
  const Text* label = GetComponent<Text>();
  if (!label) return;
  _alignment = AlignOf(label->alignment);
  const TextGenerator& gen = label->cachedTextGenerator();
  const std::u32string& visible = gen.visibleText();
  // A negative visible count is raised to 0 before it meets the unsigned size, where it would
  // otherwise become huge.
  const std::size_t laid_out = std::min<std::size_t>(visible.size(), std::max(gen.characterCountVisible(), 0));
  const std::size_t stream = vertexList.size();
  std::size_t glyph = 0;  // drawn glyphs so far: six stream vertices each
  std::size_t line_start = 0;
  while (line_start <= laid_out && glyph * 6 < stream) {
    std::size_t line_end = line_start;
    while (line_end < laid_out && visible[line_end] != U'\n') ++line_end;
    const int count = static_cast<int>(line_end - line_start);
    for (std::size_t i = line_start; i < line_end && glyph * 6 < stream; ++i) {
      // A blank advances the column but not `glyph`. In "a b", b is column 2 yet owns vertices 6
      // to 11; left-aligned with a spacing of 3 it moves by 6.
      if (IsBlankForText(visible[i])) continue;
      const float dx = _colSpacing * Shift(_alignment, static_cast<int>(i - line_start), count);
      const std::size_t end = std::min(stream, glyph * 6 + 6);
      for (std::size_t v = glyph * 6; v < end; ++v) vertexList[v].position.x += dx;
      ++glyph;
    }
    // Steps over the line feed, so an empty line still moves the scan on.
    line_start = line_end + 1;
  }
}

void TextExtend::ApplyWarp() {
  float lo = vertexList.front().position.x, hi = lo;
  for (const UIVertex& v : vertexList) {
    lo = std::min(lo, v.position.x);
    hi = std::max(hi, v.position.x);
  }
  _middleX = (lo + hi) * 0.5f;
  for (UIVertex& v : vertexList) {
    // With _warp 10 and _warpLength 100, a vertex 50 from the middle has d = 0.5 and reach 0.25,
    // so it rises 7.5. From 100 outwards it stays put.
    const float d = std::fabs(v.position.x - _middleX) / _warpLength;
    // A warp length of 0 gives NaN at the centre: taken as out of reach.
    const float reach = d * d < 1 ? d * d : 1;
    v.position.y += _warp * (1 - reach);
  }
}

}  // namespace hestrel
