// The rich-text label's figure, a ratio against a baseline in the same run:
// "x_text" of BM_RichTextParseAndLayout: parsing and laying out 1,000
// rich-text labels of 200 characters with markup (colours, a link, an
// underline, bold, a size, a strike and line breaks), over laying out the same
// 1,000 labels' visible text with the toolkit's plain text label (its
// generator and quads), both in the fixed-metric font.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/world.h"
#include "runtime/toolkit/rect_transform.h"
#include "runtime/toolkit/text.h"
#include "ui/rich_text.h"

namespace {

using namespace hestrel;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

constexpr int kLabels = 1000;

// 200 characters, most of them markup.
const std::string kMarked =
    "<color=ff0000ff>Hello</color> <b>brave</b> <url=shop:1><u>new</u></url> "
    "<size=20>world</size><r><d>gone</d> <i>and</i> <color=ff0000ff00ff00ff>back</color> again, "
    "a line of plain text to fill it!!!!!!";
const std::string kPlain =
    "Hello brave new world\ngone and back again, a line of plain text to fill it!!!!!!";

template <class T, class Setup>
std::vector<T*> Labels(Setup setup) {
  std::vector<T*> out;
  for (int i = 0; i < kLabels; ++i) {
    auto* go = GameObject::Create("label");
    go->AddComponent<RectTransform>()->set_sizeDelta({300, 200});
    auto* t = go->AddComponent<T>();
    setup(*t);
    out.push_back(t);
  }
  return out;
}

void BM_RichTextParseAndLayout(benchmark::State& state) {
  Log::SetEcho(false);
  World world;
  auto font = std::make_shared<FixedFont>();
  auto rich = Labels<RichText>([&](RichText& r) {
    r.set_font(font);
    r.set_fontSize(14);
  });
  auto plain = Labels<Text>([&](Text& t) { t.set_font(font); });
  std::int64_t rounds = 0;
  std::size_t verts = 0;
  auto start = Clock::now();
  for (auto _ : state) {
    verts = 0;
    for (RichText* r : rich) {
      r->set_text(kMarked);
      verts += r->mesh().vertices.size();
    }
    ++rounds;
  }
  double richSeconds = Seconds(start) / static_cast<double>(rounds);
  start = Clock::now();
  for (std::int64_t k = 0; k < rounds; ++k)
    for (Text* t : plain) {
      t->set_text(k % 2 ? kPlain : kPlain + " ");
      benchmark::DoNotOptimize(t->mesh().vertices.data());
    }
  double textSeconds = Seconds(start) / static_cast<double>(rounds);
  state.counters["chars"] = static_cast<double>(kMarked.size());
  state.counters["vertices"] = static_cast<double>(verts);
  state.counters["text_ms"] = textSeconds * 1e3;
  state.counters["x_text"] = richSeconds / textSeconds;
}
BENCHMARK(BM_RichTextParseAndLayout)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
