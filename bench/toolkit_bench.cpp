// Three figures of the UI toolkit, each a ratio against a plain loop over the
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

#include <algorithm>
#include <ctime>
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
// Both sides of each ratio are timed in this thread's processor time: on a
// shared machine the wall clock also counts the time other programs took
// the processor away, on one side of the ratio or the other at random.
struct Clock {
  using time_point = double;
  static time_point now() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
  }
};

// Times the toolkit's side and the plain loop's side in turns, round after
// round, so that a change in the machine's load falls on both.
struct Ratio {
  double toolkit = 0, plain = 0;
  std::int64_t rounds = 0;
  template <class Toolkit, class Plain>
  void Round(Toolkit&& toolkitSide, Plain&& plainSide) {
    Clock::time_point t0 = Clock::now();
    toolkitSide();
    Clock::time_point t1 = Clock::now();
    plainSide();
    Clock::time_point t2 = Clock::now();
    toolkit += t1 - t0;
    plain += t2 - t1;
    ++rounds;
  }
  // Per round, in microseconds, and the ratio.
  void Report(benchmark::State& state) const {
    double n = static_cast<double>(std::max<std::int64_t>(rounds, 1));
    state.counters["toolkit_us"] = toolkit / n * 1e6;
    state.counters["plain_us"] = plain / n * 1e6;
    state.counters["x_plain"] = plain > 0 ? toolkit / plain : 0;
  }
};

constexpr int kLabels = 1000;
constexpr int kChars = 40;

// The plain loop: as many vertices for each label as its mesh has (four for
// each drawn glyph; spaces draw none).
void PlainVertices(std::vector<UIVertex>& out, int perLabel) {
  out.clear();
  for (int l = 0; l < kLabels; ++l)
    for (int c = 0; c < perLabel; ++c) {
      UIVertex v;
      v.position = {static_cast<float>(c), static_cast<float>(l), 0};
      v.color = Color32(255, 255, 255, 255);
      v.uv0 = {0.5f, 0.5f, 0, 0};
      out.push_back(v);
    }
  benchmark::DoNotOptimize(out.data());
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
  std::size_t verts = 0;
  auto rebuild = [&] {
    verts = 0;
    for (Text* t : labels) {
      t->SetVerticesDirty();
      verts += t->mesh().vertices.size();
    }
  };
  rebuild();  // the glyphs in the atlas, the buffers at their size
  const int perLabel = static_cast<int>(verts / kLabels);
  std::vector<UIVertex> plain;
  plain.reserve(verts);
  Ratio ratio;
  for (auto _ : state) ratio.Round(rebuild, [&] { PlainVertices(plain, perLabel); });
  state.counters["vertices"] = static_cast<double>(verts);
  ratio.Report(state);
}
BENCHMARK(BM_RebuildTextMeshes)->Unit(benchmark::kMillisecond);

constexpr int kQuads = 500;
constexpr int kQuadSize = 64;

// The plain loop: blends a texel over each pixel the quads cover.
void PlainBlend(Texture2D& target, const Texture2D& tex, const std::vector<Vector2>& at) {
  const int W = target.width();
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
  Texture2D target(1280, 720), plainTarget(1280, 720);
  SoftwareRenderer::DrawCanvas(*canvas, target);  // the meshes built
  Ratio ratio;
  for (auto _ : state)
    ratio.Round([&] { SoftwareRenderer::DrawCanvas(*canvas, target); }, [&] { PlainBlend(plainTarget, *tex, at); });
  ratio.Report(state);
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
  std::vector<int> plainHits;
  // A round is 64 casts at points spread over the screen, on both sides.
  constexpr int kCasts = 64;
  auto point = [](std::int64_t n) {
    return Vector2(static_cast<float>((n * 31) % 1280), static_cast<float>((n * 17) % 720));
  };
  std::int64_t next = 0;
  Ratio ratio;
  for (auto _ : state) {
    ratio.Round(
        [&] {
          for (int c = 0; c < kCasts; ++c) {
            data.position = point(next + c);
            es->RaycastAll(data, hits);
            benchmark::DoNotOptimize(hits.data());
          }
        },
        [&] {
          for (int c = 0; c < kCasts; ++c) {
            Vector2 p = point(next + c);
            plainHits.clear();
            for (int i = 0; i < kGraphics; ++i)
              if (rects[i].Contains(p)) plainHits.push_back(i);
            benchmark::DoNotOptimize(plainHits.data());
          }
        });
    next += kCasts;
  }
  ratio.Report(state);
  Screen::Reset();
}
BENCHMARK(BM_RaycastAll)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
