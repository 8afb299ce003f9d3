/*
 * Cuts each glyph quad of a label's triangle stream into bands and colours their corners from a
 * gradient's keys. ModifyMesh leads to ModifyVertices, which takes the stream out, builds a new
 * one glyph by glyph and puts that back. The corner colours come either straight from the gradient
 * or multiplied with the glyph's own.
 */
#include "ui/text_gradient.h"

#include <algorithm>
#include <vector>

namespace hestrel {
namespace {

// Works in float because b - a may be negative: 200 to 100 at t = 0.25 gives 175. It does not
// clamp t; the caller passes a value already in 0..1.
std::uint8_t LerpByte(std::uint8_t a, std::uint8_t b, float t) {
  return static_cast<std::uint8_t>(static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * t);
}

Color32 LerpColor32(Color32 a, Color32 b, float t) {
  return {LerpByte(a.r, b.r, t), LerpByte(a.g, b.g, t), LerpByte(a.b, b.b, t), LerpByte(a.a, b.a, t)};
}

// Only x and y are interpolated; z and w of the result are 0.
Vector4 LerpXY(const Vector4& a, const Vector4& b, float t) {
  return {Mathf::LerpUnclamped(a.x, b.x, t), Mathf::LerpUnclamped(a.y, b.y, t), 0, 0};
}

}  // namespace

TextGradient::TextGradient() {
  gradientColor.SetKeys({{Color::white(), 0}, {Color::white(), 1}}, {{1, 0}, {1, 1}});
}

void TextGradient::ModifyMesh(VertexHelper& vh) {
  if (IsActive()) ModifyVertices(vh);
}

// 255 x 255 / 256 gives 254, so even two white inputs come out one step darker.
Color32 TextGradient::Multiply(Color32 a, Color32 b) {
  auto mul = [](std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>(x * y / 256); };
  return {mul(a.r, b.r), mul(a.g, b.g), mul(a.b, b.b), mul(a.a, b.a)};
}

Color32 TextGradient::multiplyColor(Color32 vertex, Color32 key) const {
  return isMultiplyTextColor ? Multiply(vertex, key) : key;
}

UIVertex TextGradient::CreateVertexByTime(const UIVertex& s, const UIVertex& e, float time) const {
  const float t = Mathf::Clamp01(time);
  UIVertex v;
  v.position = Vector3::LerpUnclamped(s.position, e.position, t);
  v.normal = Vector3::LerpUnclamped(s.normal, e.normal, t);
  v.tangent = Vector4::Lerp(s.tangent, e.tangent, t);
  v.uv0 = LerpXY(s.uv0, e.uv0, t);
  v.uv1 = LerpXY(s.uv1, e.uv1, t);
  v.uv2 = v.uv3 = Vector4();
  const Color32 at = gradientColor.Evaluate(t);
  v.color = isMultiplyTextColor ? Multiply(LerpColor32(s.color, e.color, t), at) : at;
  return v;
}

void TextGradient::ModifyVertices(VertexHelper& vh) const {
  const auto& keys = gradientColor.colorKeys();
  // Must come before Clear, or a gradient without keys would wipe the text.
  if (keys.empty()) return;
  std::vector<UIVertex> in;
  vh.GetUIVertexStream(in);
  vh.Clear();
  std::vector<UIVertex> out;
  const std::size_t glyphs = in.size() / 6;
  // One key still needs six vertices a glyph, hence the floor of 1.
  out.reserve(glyphs * 6 * std::max<std::size_t>(keys.size() - 1, 1) + in.size() % 6);
  for (std::size_t g = 0; g < glyphs; ++g) {
    const std::size_t o = g * 6;
    if (keys.size() == 1) {
      // One key: the glyph as it is, in the key's colour.
      for (std::size_t i = o; i < o + 6; ++i) {
        UIVertex v = in[i];
        v.color = multiplyColor(v.color, keys[0].color);
        out.push_back(v);
      }
      continue;
    }
    // a and b are the corners of the edge where the gradient begins, c and d those of the far
    // edge, with a facing c and b facing d. Vertical runs from the top pair to the bottom pair,
    // horizontal from the left pair to the right pair.
    UIVertex a = in[o];
    UIVertex b = in[isVertical ? o + 1 : o + 4];
    UIVertex c = in[isVertical ? o + 4 : o + 1];
    UIVertex d = in[isVertical ? o + 3 : o + 2];
    // The first key only colours the starting edge; each later key emits one band. Three keys thus
    // give two bands, or 12 vertices.
    for (std::size_t k = 0; k < keys.size(); ++k) {
      const Color32 key = keys[k].color;
      if (k == 0) {
        a.color = multiplyColor(a.color, key);
        b.color = multiplyColor(b.color, key);
      } else if (k + 1 < keys.size()) {
        const UIVertex nb = CreateVertexByTime(b, d, keys[k].time);
        const UIVertex na = CreateVertexByTime(a, c, keys[k].time);
        out.insert(out.end(), {a, b, nb, nb, na, a});
        a = na;
        b = nb;
      } else {
        // The last key colours the far edge itself, whatever its time says.
        c.color = multiplyColor(c.color, key);
        d.color = multiplyColor(d.color, key);
        out.insert(out.end(), {a, b, d, d, c, a});
      }
    }
  }
  // A partial glyph at the end (another effect's leftovers) passes unchanged.
  out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(glyphs * 6), in.end());
  vh.AddUIVertexTriangleStream(out);
}

}  // namespace hestrel
