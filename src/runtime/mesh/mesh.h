#pragma once

// Meshes and the renderer that draws a skinned one. Headless: a mesh keeps
// its vertices and triangles, a renderer the mesh it would draw.

#include <memory>
#include <string>
#include <vector>

#include "runtime/core/math.h"
#include "runtime/core/object.h"
#include "runtime/media/renderer.h"

namespace hestrel {

// Vertex positions with optional normals and texture coordinates (empty, or
// one per vertex), and triangles as three vertex indices each.
class Mesh : public Object {
 public:
  explicit Mesh(std::string name = {}) : Object(std::move(name)) {}

  std::vector<Vector3> vertices;
  std::vector<Vector3> normals;
  std::vector<Vector2> uv;
  std::vector<int> triangles;

  int vertexCount() const { return static_cast<int>(vertices.size()); }
  int triangleCount() const { return static_cast<int>(triangles.size() / 3); }
  // Empties it.
  void Clear();
  // Throws std::invalid_argument for a triangle index past the vertices, a
  // count not a multiple of 3, or normals / texture coordinates of another
  // count than the vertices.
  void Validate() const;
};

class SkinnedMeshRenderer : public Renderer {
 public:
  std::string TypeName() const override { return "SkinnedMeshRenderer"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  // Shared by the renderer's copies, as on a device.
  std::shared_ptr<Mesh> sharedMesh;
};

}  // namespace hestrel
