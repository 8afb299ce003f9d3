/*
 * Adds shadow and outline copies to a graphic's mesh. Each effect takes the mesh as a flat vertex
 * stream, appends moved and tinted copies of the original range, turns the stream so the copies
 * come first, and hands it back.
 */
#include "runtime/toolkit/mesh_effect.h"

#include <algorithm>

#include "runtime/core/game_object.h"
#include "runtime/toolkit/graphic.h"

namespace hestrel {

Graphic* BaseMeshEffect::graphic() const { return gameObject() ? gameObject()->GetComponent<Graphic>() : nullptr; }

void BaseMeshEffect::OnEnable() {
  if (Graphic* g = graphic()) g->SetVerticesDirty();
}

// The mesh has to be built again here too, or the copies would stay visible.
void BaseMeshEffect::OnDisable() {
  if (Graphic* g = graphic()) g->SetVerticesDirty();
}

void Shadow::ApplyShadow(std::vector<UIVertex>& stream, std::size_t start, std::size_t end, Vector2 offset) const {
  stream.reserve(stream.size() + (end - start));
  for (std::size_t i = start; i < end; ++i) {
    // A copy by value, so position and color can change while everything else in the vertex
    // carries over.
    UIVertex v = stream[i];
    v.position.x += offset.x;
    v.position.y += offset.y;
    Color32 tint = effectColor;
    // Alpha 128 on a vertex alpha of 128 gives 16384 / 255 = 64, so a faded graphic fades its
    // shadow too.
    if (useGraphicAlpha) tint.a = static_cast<std::uint8_t>(tint.a * v.color.a / 255);
    v.color = tint;
    stream.push_back(v);
  }
}

namespace {

// Puts the copies appended after the first `original` vertices in front of
// them, so they draw first (behind).
void CopiesFirst(std::vector<UIVertex>& stream, std::size_t original) {
  std::rotate(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(original), stream.end());
}

}  // namespace

void Shadow::ModifyMesh(VertexHelper& vh) {
  if (!IsActive()) return;
  std::vector<UIVertex> stream;
  vh.GetUIVertexStream(stream);
  std::size_t n = stream.size();
  ApplyShadow(stream, 0, n, effectDistance);
  CopiesFirst(stream, n);
  vh.AddUIVertexTriangleStream(stream);
}

void Outline::ModifyMesh(VertexHelper& vh) {
  if (!IsActive()) return;
  std::vector<UIVertex> stream;
  vh.GetUIVertexStream(stream);
  std::size_t n = stream.size();
  Vector2 d = effectDistance;
  // Each pass copies the first n vertices, never earlier copies, so 6 vertices become 30: 24
  // copies, then the original 6.
  for (Vector2 offset : {Vector2(d.x, d.y), Vector2(d.x, -d.y), Vector2(-d.x, d.y), Vector2(-d.x, -d.y)})
    ApplyShadow(stream, 0, n, offset);
  CopiesFirst(stream, n);
  vh.AddUIVertexTriangleStream(stream);
}

}  // namespace hestrel
