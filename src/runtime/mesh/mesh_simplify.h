#pragma once

// The mesh simplifier's per-object component: it keeps precomputed data
// made from a source mesh and writes reduced copies of that mesh with a
// given number of vertices. The reduction is meshoptimizer's edge-collapse
// simplifier, aimed at the triangle count that gives the vertex count, then
// the vertices the triangles still use, compacted. Main thread only.

#include <memory>
#include <string>

#include "runtime/core/component.h"
#include "runtime/mesh/mesh.h"

namespace hestrel {

class MeshSimplify : public Behaviour {
 public:
  struct Data;

  std::string TypeName() const override { return "MeshSimplify"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  // Makes the data from `source` (copied; Mesh::Validate's errors are
  // thrown). A copy of the component shares the data.
  void ComputeData(const Mesh& source);
  void ClearData() { data_.reset(); }
  bool HasData() const { return data_ != nullptr; }
  // The source mesh's vertex count; 0 without data.
  int fullVertexCount() const;

  // Writes into `out` the source reduced to at most `vertexCount` vertices:
  // the whole source for a count at or above the full count, an empty mesh
  // for fewer than 3 or without data. Vertices that no triangle uses are
  // left out of a reduced mesh.
  void ComputeMeshWithVertexCount(Mesh& out, int vertexCount) const;

  // The last mesh made for this object, kept by whoever made it.
  std::shared_ptr<Mesh> simplifiedMesh;

 private:
  std::shared_ptr<const Data> data_;
};

}  // namespace hestrel
