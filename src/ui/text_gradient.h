#pragma once

// A mesh effect beside a text label that colours every glyph along a colour
// gradient by cutting the glyph into bands, one band between each pair of
// neighbouring colour keys, from the top edge to the bottom edge (vertical)
// or from the left edge to the right edge. Scene only; main thread.

#include <memory>
#include <string>

#include "runtime/core/math.h"
#include "runtime/toolkit/curves.h"
#include "runtime/toolkit/mesh_effect.h"

namespace hestrel {

class TextGradient : public BaseMeshEffect {
 public:
  TextGradient();
  std::string TypeName() const override { return "TextGradient"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  // White at 0 and at 1 until the scene sets its keys.
  Gradient gradientColor;
  bool isVertical = true;
  // Multiplies the gradient's colours with the glyph's own.
  bool isMultiplyTextColor = false;

  void ModifyMesh(VertexHelper& vh) override;
  // Rewrites the triangle stream, six vertices a glyph (TL, TR, BR, BR, BL,
  // TL), into 6 x (keys - 1) vertices a glyph. With one key the glyph keeps
  // its shape in that key's colour; with none the mesh is left alone.
  void ModifyVertices(VertexHelper& vh) const;
  // The colour a corner takes from key colour `key`.
  Color32 multiplyColor(Color32 vertex, Color32 key) const;
  // The vertex at `time` (clamped to 0..1) on the edge from `s` to `e`.
  UIVertex CreateVertexByTime(const UIVertex& s, const UIVertex& e, float time) const;
  // Per channel a x b / 256, truncated.
  static Color32 Multiply(Color32 a, Color32 b);
};

}  // namespace hestrel
