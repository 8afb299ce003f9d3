// MeshReduceMgr.ComputeMesh(0.25) on one skinned mesh of 100,000 triangles,
// beside meshoptimizer called directly on the same mesh in the same process
// (simplify to a quarter of the triangles, then the kept vertices compacted
// into a new buffer): "x_direct" is the driver's time over the direct call's.
// The wall-clock columns hold both sides.

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cmath>
#include <vector>

#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/transform.h"
#include "runtime/core/world.h"
#include "runtime/mesh/mesh.h"
#include "thread_time.h"
#include "ui/lobby_effects.h"

namespace {

constexpr int kCols = 250, kRows = 200;  // 100,000 triangles, 50,451 vertices

hestrel::Mesh Terrain() {
  hestrel::Mesh m;
  for (int y = 0; y <= kRows; ++y)
    for (int x = 0; x <= kCols; ++x)
      m.vertices.emplace_back(static_cast<float>(x), static_cast<float>(y),
                              std::sin(static_cast<float>(x) * 0.07f) * std::cos(static_cast<float>(y) * 0.05f) * 8);
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kCols; ++x) {
      const int i = y * (kCols + 1) + x;
      m.triangles.insert(m.triangles.end(), {i, i + 1, i + kCols + 1, i + 1, i + kCols + 2, i + kCols + 1});
    }
  return m;
}

// The library's side: a quarter of the triangles, then the kept vertices
// compacted into a new buffer.
std::size_t Direct(const hestrel::Mesh& mesh, const std::vector<float>& positions, const std::vector<unsigned>& indices) {
  const std::size_t count = mesh.vertices.size();
  std::vector<unsigned> out(indices.size());
  const std::size_t n = meshopt_simplify(out.data(), indices.data(), indices.size(), positions.data(), count,
                                         sizeof(float) * 3, indices.size() / 3 / 4 * 3, 1.0f, 0, nullptr);
  out.resize(n);
  std::vector<unsigned> remap(count);
  const std::size_t vertices = meshopt_optimizeVertexFetchRemap(remap.data(), out.data(), n, count);
  std::vector<hestrel::Vector3> kept(vertices);
  for (std::size_t v = 0; v < count; ++v)
    if (remap[v] != ~0u) kept[remap[v]] = mesh.vertices[v];
  for (unsigned& i : out) i = remap[i];
  benchmark::DoNotOptimize(kept.data());
  benchmark::DoNotOptimize(out.data());
  return vertices;
}

// Both sides in turns, each round, in this thread's processor time: on a
// shared machine a change of load falls on both, and time other programs
// took the processor on neither.
void BM_ReduceAQuarterOf100000Triangles(benchmark::State& state) {
  hestrel::Log::SetEcho(false);
  hestrel::World world;
  const hestrel::Mesh mesh = Terrain();
  hestrel::GameObject* root = hestrel::GameObject::Create("Model");
  root->SetActive(false);
  hestrel::GameObject* part = hestrel::GameObject::Create("Body");
  part->transform()->SetParent(root->transform(), false);
  part->AddComponent<hestrel::MeshSimplify>()->ComputeData(mesh);
  auto* renderer = part->AddComponent<hestrel::SkinnedMeshRenderer>();
  auto* mgr = root->AddComponent<hestrel::MeshReduceMgr>();
  root->SetActive(true);
  std::vector<float> positions;
  for (const auto& v : mesh.vertices) positions.insert(positions.end(), {v.x, v.y, v.z});
  const std::vector<unsigned> indices(mesh.triangles.begin(), mesh.triangles.end());

  double ours = 0, direct = 0;
  std::size_t direct_vertices = 0;
  for (auto _ : state) {
    mgr->curMeshProgress = 1;  // so each round computes
    ours += ThreadNanos([&] { mgr->ComputeMesh(0.25f); });
    direct += ThreadNanos([&] { direct_vertices = Direct(mesh, positions, indices); });
  }
  const double rounds = static_cast<double>(state.iterations());
  state.counters["vertices"] = static_cast<double>(renderer->sharedMesh->vertexCount());
  state.counters["direct_vertices"] = static_cast<double>(direct_vertices);
  state.counters["ms"] = ours / rounds * 1e-6;
  state.counters["direct_ms"] = direct / rounds * 1e-6;
  state.counters["x_direct"] = ours / direct;
}
BENCHMARK(BM_ReduceAQuarterOf100000Triangles)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
