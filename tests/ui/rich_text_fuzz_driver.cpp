// The rich-text fuzz target's input stream: random bytes, and texts built
// from tag pieces (whole, cut short, nested, overlong) between letters.
// Usage: ui_rich_text_fuzz [inputs] [seconds] [seed]

#include <string>

#include "net/fuzz_main.h"

namespace {

const char* const kPieces[] = {
    "<res=", "ui:icons/a", " x=4", " size=0.5", "<color=", "ff0000ff", "00ff00ff", "<url=", "</url>", "<u>",
    "</u>", "<b>", "</b>", "<i>", "</i>", "<size=", "12", "99999999999", "</size>", "<d>", "</d>", "</color>",
    "<r>", ">", "<", "\n", " ", "\t", "a", "字", "😀", "\xed\xa0\x80", "\xff",
};

std::vector<std::uint8_t> Generate(std::mt19937& rng) {
  std::vector<std::uint8_t> out{static_cast<std::uint8_t>(rng())};
  if (rng() % 4 == 0) {
    std::size_t n = rng() % 3000;
    for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(rng()));
    return out;
  }
  std::string text;
  std::size_t pieces = rng() % 200;
  for (std::size_t i = 0; i < pieces; ++i) {
    const char* piece = kPieces[rng() % std::size(kPieces)];
    if (rng() % 30 == 0) text += std::string(100 + rng() % 200, 'z');  // an overlong argument
    text += piece;
  }
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) { return kesh::test::RunFuzzDriver(argc, argv, Generate); }
