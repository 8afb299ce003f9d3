// Scrolling a grid of 100,000 items one screen per frame (8 lines of 4
// cells in view, 36 cell objects kept), beside a plain loop that gives the
// same 36 cells a new position, name and active state each frame, run in the
// same process: "x_plain" is the grid's time per frame over the plain one.
// Both frames include the world's step; the scroll view's own work (its
// normalised position) is left out of both.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/world.h"
#include "runtime/toolkit/rect_transform.h"
#include "runtime/toolkit/scroll_rect.h"
#include "ui/grid_view.h"

namespace {

using namespace hestrel;

constexpr int kItems = 100000;
constexpr Vector2 kView{600, 640};
constexpr Vector2 kCell{150, 80};
constexpr int kPerLine = 4;

RectTransform* AddRect(GameObject* go, Vector2 size) {
  auto* rt = go->AddComponent<RectTransform>();
  rt->set_anchorMin({0, 1});
  rt->set_anchorMax({0, 1});
  rt->set_pivot({0, 1});
  rt->set_sizeDelta(size);
  rt->set_anchoredPosition({0, 0});
  return rt;
}

double PlainSeconds(World& world, int cells, std::int64_t frames) {
  std::vector<GameObject*> made;
  GameObject* content = GameObject::Create("PlainContent");
  AddRect(content, kView);
  for (int i = 0; i < cells; ++i) {
    GameObject* c = GameObject::Create("cell");
    AddRect(c, kCell);
    c->transform()->SetParent(content->transform(), false);
    made.push_back(c);
  }
  long long sum = 0;
  int first = 0;
  auto start = std::chrono::steady_clock::now();
  for (std::int64_t f = 0; f < frames; ++f) {
    first = (first + 32) % (kItems - cells);
    for (int i = 0; i < cells; ++i) {
      const int index = first + i;
      GameObject* c = made[i];
      c->SetActive(true);
      c->transform()->set_localPosition(
          {(index % kPerLine) * kCell.x, -(index / kPerLine) * kCell.y, 0});
      c->set_name(std::to_string(index));
      sum += index;
    }
    world.Step(1.0 / 60);
  }
  benchmark::DoNotOptimize(sum);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / static_cast<double>(frames);
}

void BM_GridScrollOneScreenPerFrame(benchmark::State& state) {
  Log::SetEcho(false);
  World world;
  GameObject* view = GameObject::Create("Grid");
  AddRect(view, kView);
  GameObject* content = GameObject::Create("Content");
  content->transform()->SetParent(view->transform(), false);
  auto* sr = view->AddComponent<ScrollRect>();
  sr->content = AddRect(content, kView);
  GameObject* cell = GameObject::Create("Cell");
  AddRect(cell, kCell);
  cell->SetActive(false);
  auto* grid = view->AddComponent<UIGridView>();
  grid->viewPort = kView;
  grid->maxPerLine = kPerLine;
  grid->childCount = kItems;
  grid->item = cell;
  long long sum = 0;
  grid->AddChangeItemListener([&sum](Transform*, int index) { sum += index; });
  world.Step(1.0 / 60);

  const float bottom = kItems / kPerLine * kCell.y - kView.y;
  float y = 0;
  std::int64_t frames = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    y += kView.y;
    if (y > bottom) y = 0;
    sr->content->set_anchoredPosition({0, y});
    sr->onValueChanged.Invoke(Vector2(0, 0));  // the grid reads the content, not the value
    world.Step(1.0 / 60);
    ++frames;
  }
  const double gridSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / static_cast<double>(frames);
  benchmark::DoNotOptimize(sum);
  const double plain = PlainSeconds(world, static_cast<int>(grid->items.size()), frames);
  state.counters["cells"] = static_cast<double>(grid->items.size());
  state.counters["plain_us"] = plain * 1e6;
  state.counters["x_plain"] = gridSeconds / plain;
}
BENCHMARK(BM_GridScrollOneScreenPerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
