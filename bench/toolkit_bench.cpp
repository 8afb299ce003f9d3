// Two figures of the UI toolkit, each a ratio against a plain loop over the
// same data in the same run:
// - "x_plain" of BM_RebuildTextMeshes: rebuilding the meshes of 1,000 text
//   labels of 40 characters (layout through the generator, quads into the
//   vertex helper) over writing the same number of vertices, position,
//   colour and uv, in a plain loop (goal: at most 5);
// - "x_plain" of BM_RenderCanvas: drawing a 1280 x 720 canvas of 500
//   textured quads with the software renderer over a plain alpha-blend loop
//   over the same pixels (goal: at most 2);
// - "x_plain" of BM_RaycastAll: the event system's ray-cast-all over 2,000
//   graphics over a plain loop of rect tests over the same rects (goal: at
//   most 2).

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "runtime/assets/texture.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/screen.h"
#include "runtime/core/world.h"
#include "runtime/toolkit/canvas.h"
#include "runtime/toolkit/event_system.h"
#include "runtime/toolkit/raw_image.h"
#include "runtime/toolkit/rect_transform.h"
#include "runtime/toolkit/software_renderer.h"
#include "runtime/toolkit/text.h"

namespace {

using namespace hestrel;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

constexpr int kLabels = 1000;
constexpr int kChars = 40;

// The plain loop: four vertices for each of the 40 characters of each label.
double PlainVertexSeconds(std::vector<UIVertex>& out, std::int64_t rounds) {
  auto start = Clock::now();
  for (std::int64_t r = 0; r < rounds; ++r) {
    out.clear();
    for (int l = 0; l < kLabels; ++l)
      for (int c = 0; c < kChars * 4; ++c) {
        UIVertex v;
        v.position = {static_cast<float>(c), static_cast<float>(l), 0};
        v.color = Color32(255, 255, 255, 255);
        v.uv0 = {0.5f, 0.5f, 0, 0};
        out.push_back(v);
      }
    benchmark::DoNotOptimize(out.data());
  }
  return Seconds(start) / static_cast<double>(rounds);
}

void BM_RebuildTextMeshes(benchmark::State& state) {
  Log::SetEcho(false);
  World world;
  auto font = std::make_shared<FixedFont>();
  std::vector<Text*> labels;
  std::string text = "The quick brown fox jumps over a lazy do";  // 40 characters
  for (int i = 0; i < kLabels; ++i) {
    auto* go = GameObject::Create("label");
    go->AddComponent<RectTransform>()->set_sizeDelta({400, 40});
    auto* t = go->AddComponent<Text>();
    t->set_font(font);
    t->horizontalOverflow = HorizontalWrapMode::Overflow;
    t->set_text(text);
    labels.push_back(t);
  }
  std::int64_t frames = 0;
  std::size_t verts = 0;
  auto start = Clock::now();
  for (auto _ : state) {
    verts = 0;
    for (Text* t : labels) {
      t->SetVerticesDirty();
      verts += t->mesh().vertices.size();
    }
    ++frames;
  }
  double frame = Seconds(start) / static_cast<double>(frames);
  std::vector<UIVertex> plain;
  plain.reserve(static_cast<std::size_t>(kLabels) * kChars * 4);
  double base = PlainVertexSeconds(plain, frames);
  state.counters["vertices"] = static_cast<double>(verts);
  state.counters["plain_us"] = base * 1e6;
  state.counters["x_plain"] = frame / base;
}
BENCHMARK(BM_RebuildTextMeshes)->Unit(benchmark::kMillisecond);

constexpr int kQuads = 500;
constexpr int kQuadSize = 64;

// The plain loop: blends a texel over each pixel the quads cover.
double PlainBlendSeconds(Texture2D& target, const Texture2D& tex, const std::vector<Vector2>& at, std::int64_t rounds) {
  auto start = Clock::now();
  const int W = target.width();
  for (std::int64_t r = 0; r < rounds; ++r) {
    std::uint8_t* out = target.mutablePixels().data();
    const std::uint8_t* src = tex.pixels().data();
    for (Vector2 p : at)
      for (int y = 0; y < kQuadSize; ++y)
        for (int x = 0; x < kQuadSize; ++x) {
          std::uint8_t* d = out + (static_cast<std::size_t>(static_cast<int>(p.y) + y) * W + static_cast<int>(p.x) + x) * 4;
          const std::uint8_t* s = src + (static_cast<std::size_t>(y % tex.height()) * tex.width() + x % tex.width()) * 4;
          float k = s[3] * (1 / 255.0f), rest = 1 - k;
          for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>(s[c] * k + d[c] * rest + 0.5f);
          d[3] = 255;
        }
    benchmark::DoNotOptimize(out);
  }
  return Seconds(start) / static_cast<double>(rounds);
}

void BM_RenderCanvas(benchmark::State& state) {
  Log::SetEcho(false);
  Screen::SetSize(1280, 720);
  World world;
  auto tex = std::make_shared<Texture2D>(kQuadSize, kQuadSize);
  for (int y = 0; y < kQuadSize; ++y)
    for (int x = 0; x < kQuadSize; ++x)
      tex->SetPixel32(x, y, Color32(static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 4), 128, 200));
  auto* canvas = GameObject::Create("canvas")->AddComponent<Canvas>();
  std::vector<Vector2> at;
  for (int i = 0; i < kQuads; ++i) {
    Vector2 p(static_cast<float>((i * 97) % (1280 - kQuadSize)), static_cast<float>((i * 53) % (720 - kQuadSize)));
    at.push_back(p);
    auto* go = GameObject::Create("quad");
    go->transform()->SetParent(canvas->transform(), false);
    auto* rt = go->AddComponent<RectTransform>();
    rt->set_anchorMin({0, 0});
    rt->set_anchorMax({0, 0});
    rt->set_pivot({0, 0});
    rt->set_sizeDelta({kQuadSize, kQuadSize});
    rt->set_anchoredPosition(p);
    go->AddComponent<RawImage>()->texture = tex;
  }
  world.Step(1.0 / 60);
  Texture2D target(1280, 720);
  std::int64_t frames = 0;
  auto start = Clock::now();
  for (auto _ : state) {
    SoftwareRenderer::DrawCanvas(*canvas, target);
    ++frames;
  }
  double frame = Seconds(start) / static_cast<double>(frames);
  double base = PlainBlendSeconds(target, *tex, at, frames);
  state.counters["plain_us"] = base * 1e6;
  state.counters["x_plain"] = frame / base;
  Screen::Reset();
}
BENCHMARK(BM_RenderCanvas)->Unit(benchmark::kMillisecond);

constexpr int kGraphics = 2000;

void BM_RaycastAll(benchmark::State& state) {
  Log::SetEcho(false);
  Screen::SetSize(1280, 720);
  World world;
  auto* es = GameObject::Create("EventSystem")->AddComponent<EventSystem>();
  auto* canvas = GameObject::Create("canvas")->AddComponent<Canvas>();
  canvas->gameObject()->AddComponent<GraphicRaycaster>();
  std::vector<Rect> rects;
  for (int i = 0; i < kGraphics; ++i) {
    Vector2 p(static_cast<float>((i * 97) % 1200), static_cast<float>((i * 53) % 650));
    auto* go = GameObject::Create("g");
    go->transform()->SetParent(canvas->transform(), false);
    auto* rt = go->AddComponent<RectTransform>();
    rt->set_anchorMin({0, 0});
    rt->set_anchorMax({0, 0});
    rt->set_pivot({0, 0});
    rt->set_sizeDelta({80, 60});
    rt->set_anchoredPosition(p);
    go->AddComponent<Graphic>();
    rects.emplace_back(p.x, p.y, 80, 60);
  }
  world.Step(1.0 / 60);
  PointerEventData data;
  std::vector<RaycastResult> hits;
  std::int64_t rounds = 0;
  auto start = Clock::now();
  for (auto _ : state) {
    data.position = {static_cast<float>((rounds * 31) % 1280), static_cast<float>((rounds * 17) % 720)};
    es->RaycastAll(data, hits);
    benchmark::DoNotOptimize(hits.data());
    ++rounds;
  }
  double cast = Seconds(start) / static_cast<double>(rounds);
  std::vector<int> plainHits;
  auto plainStart = Clock::now();
  for (std::int64_t r = 0; r < rounds; ++r) {
    Vector2 p(static_cast<float>((r * 31) % 1280), static_cast<float>((r * 17) % 720));
    plainHits.clear();
    for (int i = 0; i < kGraphics; ++i)
      if (rects[i].Contains(p)) plainHits.push_back(i);
    benchmark::DoNotOptimize(plainHits.data());
  }
  double base = Seconds(plainStart) / static_cast<double>(rounds);
  state.counters["plain_us"] = base * 1e6;
  state.counters["x_plain"] = cast / base;
  Screen::Reset();
}
BENCHMARK(BM_RaycastAll)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
