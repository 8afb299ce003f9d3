/*
 * Empties a mesh, and checks that its arrays agree in size and that its indices are in range.
 */
#include "runtime/mesh/mesh.h"

#include <stdexcept>

namespace hestrel {

void Mesh::Clear() {
  vertices.clear();
  normals.clear();
  uv.clear();
  triangles.clear();
}

void Mesh::Validate() const {
  if (triangles.size() % 3 != 0) throw std::invalid_argument("mesh: the triangle list is not a multiple of 3");
  // With 4 vertices the indices 0 to 3 pass and 4 throws; a mesh without vertices passes only
  // without triangles.
  for (int i : triangles)
    if (i < 0 || i >= vertexCount()) throw std::invalid_argument("mesh: a triangle index is past the vertices");
  if (!normals.empty() && normals.size() != vertices.size())
    throw std::invalid_argument("mesh: normals and vertices differ in count");
  if (!uv.empty() && uv.size() != vertices.size())
    throw std::invalid_argument("mesh: texture coordinates and vertices differ in count");
}

}  // namespace hestrel
