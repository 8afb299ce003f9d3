#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "runtime/core/math.h"

namespace hestrel {

// One vertex of an interface mesh.
struct UIVertex {
  Vector3 position;
  Vector3 normal{0, 0, -1};
  Vector4 tangent{1, 0, 0, -1};
  Color32 color{255, 255, 255, 255};
  Vector4 uv0, uv1, uv2, uv3;

  static UIVertex simpleVert() { return {}; }
};

// A built interface mesh: vertices and triangles (three indices each).
struct UIMesh {
  std::vector<UIVertex> vertices;
  std::vector<std::uint32_t> indices;
  void Clear() {
    vertices.clear();
    indices.clear();
  }
};

// Builds a graphic's mesh. Quads are four vertices, in the order given
// (for glyphs and images: top-left, top-right, bottom-right, bottom-left),
// joined as the triangles (0, 1, 2) and (2, 3, 0). The triangle stream is the
// mesh with every triangle's vertices written out, so a quad reads as six:
// TL, TR, BR, BR, BL, TL.
class VertexHelper {
 public:
  VertexHelper() = default;
  // Starts from a built mesh (for mesh effects that work on a copy).
  explicit VertexHelper(const UIMesh& mesh) : mesh_(mesh) {}

  void Clear() { mesh_.Clear(); }
  int currentVertCount() const { return static_cast<int>(mesh_.vertices.size()); }
  int currentIndexCount() const { return static_cast<int>(mesh_.indices.size()); }

  // Reads and writes vertex `i`; out of range reads give a default vertex
  // and writes are ignored.
  UIVertex PopulateUIVertex(int i) const;
  void SetUIVertex(const UIVertex& v, int i);

  void AddVert(const UIVertex& v) { mesh_.vertices.push_back(v); }
  void AddVert(const Vector3& position, Color32 color, Vector4 uv0);
  void AddVert(const Vector3& position, Color32 color, Vector4 uv0, Vector4 uv1, const Vector3& normal,
               Vector4 tangent);
  // Indices past the vertices added so far are refused (false).
  bool AddTriangle(int a, int b, int c);
  void AddUIVertexQuad(std::span<const UIVertex> quad);  // four vertices
  // Adds vertices and their triangles; indices count from the first added.
  void AddUIVertexStream(std::span<const UIVertex> vertices, std::span<const int> indices);
  // Replaces the mesh with a triangle stream (three vertices a triangle).
  void AddUIVertexTriangleStream(std::span<const UIVertex> stream);
  // The mesh as a triangle stream.
  void GetUIVertexStream(std::vector<UIVertex>& stream) const;

  // Reserves room for `quads` more quads.
  void ReserveQuads(int quads);
  // Copies the mesh out.
  void FillMesh(UIMesh& mesh) const { mesh = mesh_; }
  const UIMesh& mesh() const { return mesh_; }
  UIMesh& mutableMesh() { return mesh_; }

 private:
  UIMesh mesh_;
};

}  // namespace hestrel
