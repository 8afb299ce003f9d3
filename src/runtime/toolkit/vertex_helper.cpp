/*
 * Builds an interface mesh by appending vertices and the index triples that join them. The methods
 * that add triangles check or compute their indices so that they refer to existing vertices, which
 * the conversion to a triangle stream depends on.
 */
#include "runtime/toolkit/vertex_helper.h"

namespace hestrel {

UIVertex VertexHelper::PopulateUIVertex(int i) const {
  if (i < 0 || i >= currentVertCount()) return {};
  return mesh_.vertices[static_cast<std::size_t>(i)];
}

void VertexHelper::SetUIVertex(const UIVertex& v, int i) {
  if (i < 0 || i >= currentVertCount()) return;
  mesh_.vertices[static_cast<std::size_t>(i)] = v;
}

void VertexHelper::AddVert(const Vector3& position, Color32 color, Vector4 uv0) {
  UIVertex v;
  v.position = position;
  v.color = color;
  v.uv0 = uv0;
  mesh_.vertices.push_back(v);
}

void VertexHelper::AddVert(const Vector3& position, Color32 color, Vector4 uv0, Vector4 uv1,
                           const Vector3& normal, Vector4 tangent) {
  UIVertex v;
  v.position = position;
  v.color = color;
  v.uv0 = uv0;
  v.uv1 = uv1;
  v.normal = normal;
  v.tangent = tangent;
  mesh_.vertices.push_back(v);
}

// Its vertices must be added first. If one index is bad, nothing is appended: with three vertices
// (0, 1, 2) is accepted and (1, 2, 3) refused.
bool VertexHelper::AddTriangle(int a, int b, int c) {
  int n = currentVertCount();
  for (int i : {a, b, c})
    if (i < 0 || i >= n) return false;
  mesh_.indices.insert(mesh_.indices.end(), {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b),
                                              static_cast<std::uint32_t>(c)});
  return true;
}

void VertexHelper::AddUIVertexQuad(std::span<const UIVertex> quad) {
  // Fewer than four vertices add nothing, and any beyond the fourth are ignored.
  if (quad.size() < 4) return;
  auto start = static_cast<std::uint32_t>(mesh_.vertices.size());
  mesh_.vertices.insert(mesh_.vertices.end(), quad.begin(), quad.begin() + 4);
  mesh_.indices.insert(mesh_.indices.end(), {start, start + 1, start + 2, start + 2, start + 3, start});
}

void VertexHelper::AddUIVertexStream(std::span<const UIVertex> vertices, std::span<const int> indices) {
  auto start = static_cast<std::uint32_t>(mesh_.vertices.size());
  mesh_.vertices.insert(mesh_.vertices.end(), vertices.begin(), vertices.end());
  // Leftover indices that make no full triangle are dropped: 8 indices give 6, or two triangles.
  std::size_t whole = indices.size() / 3 * 3;
  for (std::size_t i = 0; i < whole; i += 3) {
    bool ok = true;
    for (std::size_t k = 0; k < 3; ++k)
      ok = ok && indices[i + k] >= 0 && static_cast<std::size_t>(indices[i + k]) < vertices.size();
    if (!ok) continue;  // a triangle that points past the vertices is left out
    // Shifted past the vertices already there: in a mesh that held four, index 0 becomes 4.
    for (std::size_t k = 0; k < 3; ++k) mesh_.indices.push_back(start + static_cast<std::uint32_t>(indices[i + k]));
  }
}

// Clears the mesh before reading, so the stream must not be a view of this helper's own vertices.
// Vertices are not merged, so each index equals its position.
void VertexHelper::AddUIVertexTriangleStream(std::span<const UIVertex> stream) {
  Clear();
  std::size_t whole = stream.size() / 3 * 3;
  mesh_.vertices.assign(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(whole));
  mesh_.indices.resize(whole);
  for (std::size_t i = 0; i < whole; ++i) mesh_.indices[i] = static_cast<std::uint32_t>(i);
}

void VertexHelper::GetUIVertexStream(std::vector<UIVertex>& stream) const {
  stream.clear();
  stream.reserve(mesh_.indices.size());
  // Unchecked, so code that edits indices through mutableMesh must keep them within the vertices.
  for (std::uint32_t i : mesh_.indices) stream.push_back(mesh_.vertices[i]);
}

// Each quad takes four vertices and six indices, so 10 quads reserve 40 and 60 more.
void VertexHelper::ReserveQuads(int quads) {
  if (quads <= 0) return;
  mesh_.vertices.reserve(mesh_.vertices.size() + static_cast<std::size_t>(quads) * 4);
  mesh_.indices.reserve(mesh_.indices.size() + static_cast<std::size_t>(quads) * 6);
}

}  // namespace hestrel
