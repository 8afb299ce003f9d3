#include "runtime/mesh/mesh_simplify.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <vector>

namespace hestrel {

struct MeshSimplify::Data {
  Mesh source;
  std::vector<float> positions;  // x, y, z per vertex
  std::vector<unsigned> indices;
};

namespace {

// Relative to the mesh's extent: no bound, so the count decides.
constexpr float kAnyError = 1.0f;
// Passes over the already reduced mesh when the first one keeps too many
// vertices (borders and seams keep more than the triangle count suggests).
constexpr int kCorrectionPasses = 4;

std::size_t Triangles(std::size_t indices, double share) {
  return static_cast<std::size_t>(static_cast<double>(indices / 3) * share) * 3;
}

std::size_t UsedVertices(const std::vector<unsigned>& indices, std::size_t vertexCount, std::vector<unsigned char>& seen) {
  seen.assign(vertexCount, 0);
  std::size_t n = 0;
  for (unsigned i : indices) {
    n += seen[i] == 0;
    seen[i] = 1;
  }
  return n;
}

}  // namespace

void MeshSimplify::ComputeData(const Mesh& source) {
  source.Validate();
  auto data = std::make_shared<Data>();
  data->source.vertices = source.vertices;
  data->source.normals = source.normals;
  data->source.uv = source.uv;
  data->source.triangles = source.triangles;
  data->positions.reserve(source.vertices.size() * 3);
  for (const Vector3& v : source.vertices) data->positions.insert(data->positions.end(), {v.x, v.y, v.z});
  data->indices.assign(source.triangles.begin(), source.triangles.end());
  data_ = std::move(data);
}

int MeshSimplify::fullVertexCount() const { return data_ ? data_->source.vertexCount() : 0; }

void MeshSimplify::ComputeMeshWithVertexCount(Mesh& out, int vertexCount) const {
  out.Clear();
  if (!data_ || vertexCount < 3) return;
  const Data& d = *data_;
  const std::size_t full = d.source.vertices.size();
  if (static_cast<std::size_t>(vertexCount) >= full) {
    out.vertices = d.source.vertices;
    out.normals = d.source.normals;
    out.uv = d.source.uv;
    out.triangles = d.source.triangles;
    return;
  }
  const std::size_t target = static_cast<std::size_t>(vertexCount);

  std::vector<unsigned> current(d.indices.size());
  std::size_t n = meshopt_simplify(current.data(), d.indices.data(), d.indices.size(), d.positions.data(), full,
                                   sizeof(float) * 3, Triangles(d.indices.size(), static_cast<double>(target) / full),
                                   kAnyError, 0, nullptr);
  current.resize(n);

  // Only the vertices the first pass kept, in the order it uses them: the
  // passes after it, and the copy out, work on those alone rather than on
  // the whole source.
  std::vector<unsigned> remap(full);
  const std::size_t count = meshopt_optimizeVertexFetchRemap(remap.data(), current.data(), n, full);
  std::vector<unsigned> origin(count);  // kept vertex -> source vertex
  for (std::size_t v = 0; v < full; ++v)
    if (remap[v] != ~0u) origin[remap[v]] = static_cast<unsigned>(v);
  for (unsigned& i : current) i = remap[i];
  std::vector<float> positions(count * 3);
  for (std::size_t k = 0; k < count; ++k)
    std::copy_n(d.positions.begin() + static_cast<std::ptrdiff_t>(origin[k]) * 3, 3, positions.begin() + static_cast<std::ptrdiff_t>(k) * 3);

  std::vector<unsigned char> seen;
  std::size_t used = count;
  std::vector<unsigned> next;
  for (int pass = 0; pass < kCorrectionPasses && used > target && n > 0; ++pass) {
    next.resize(n);
    const std::size_t aim = Triangles(n, static_cast<double>(target) / used);
    n = meshopt_simplify(next.data(), current.data(), n, positions.data(), count, sizeof(float) * 3, aim, kAnyError,
                         0, nullptr);
    next.resize(n);
    current.swap(next);
    used = UsedVertices(current, count, seen);
  }
  // What edge collapses could not reach: the sloppy simplifier ignores topology.
  for (int pass = 0; pass < kCorrectionPasses && used > target && n > 0; ++pass) {
    next.resize(n);
    n = meshopt_simplifySloppy(next.data(), current.data(), n, positions.data(), count, sizeof(float) * 3,
                               Triangles(n, static_cast<double>(target) / used), kAnyError, nullptr);
    next.resize(n);
    current.swap(next);
    used = UsedVertices(current, count, seen);
  }

  remap.resize(count);
  const std::size_t kept = meshopt_optimizeVertexFetchRemap(remap.data(), current.data(), current.size(), count);
  out.vertices.resize(kept);
  if (!d.source.normals.empty()) out.normals.resize(kept);
  if (!d.source.uv.empty()) out.uv.resize(kept);
  for (std::size_t k = 0; k < count; ++k) {
    const unsigned to = remap[k];
    if (to == ~0u) continue;
    const unsigned v = origin[k];
    out.vertices[to] = d.source.vertices[v];
    if (!out.normals.empty()) out.normals[to] = d.source.normals[v];
    if (!out.uv.empty()) out.uv[to] = d.source.uv[v];
  }
  out.triangles.resize(current.size());
  for (std::size_t i = 0; i < current.size(); ++i) out.triangles[i] = static_cast<int>(remap[current[i]]);
}

}  // namespace hestrel
