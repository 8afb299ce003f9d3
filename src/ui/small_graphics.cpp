/*
 * Recolours meshes, swaps spaces in labels and empties a hit area's mesh. The gradient reads the
 * whole triangle stream, finds its height range, recolours it and writes it back. The space
 * replacement hangs on the label's dirty-vertices callback, so it runs again when the text
 * changes.
 */
#include "ui/small_graphics.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "runtime/core/game_object.h"
#include "runtime/toolkit/text.h"
#include "runtime/toolkit/vertex_helper.h"

namespace hestrel {

namespace ui {

namespace {

// The 8-bit interpolation of each channel, truncated.
Color32 Lerp32(Color32 a, Color32 b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  // From 0 to 255 at t = 0.5 gives 127.5, stored as 127.
  auto ch = [t](std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>(x + (y - x) * t); };
  return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

}  // namespace

void Gradient::ModifyMesh(VertexHelper& vh) {
  if (!IsActive()) return;
  std::vector<UIVertex> stream;
  vh.GetUIVertexStream(stream);
  // Leaves before Clear, so an empty stream changes nothing.
  if (stream.empty()) return;
  auto [lo, hi] = std::minmax_element(stream.begin(), stream.end(),
                                      [](const UIVertex& a, const UIVertex& b) { return a.position.y < b.position.y; });
  const float bottom = lo->position.y, height = hi->position.y - bottom;
  const Color32 from(bottomColor);
  for (UIVertex& v : stream)
    v.color = height > 0 ? Lerp32(from, topColor, (v.position.y - bottom) / height) : topColor;
  vh.Clear();
  vh.AddUIVertexTriangleStream(stream);
}

}  // namespace ui

void NonBreakingSpaceTextComponent::Awake() {
  text = GetComponent<Text>();
  if (Text* label = text.get())
    label->RegisterDirtyVerticesCallback([self = Handle<NonBreakingSpaceTextComponent>(this)] {
      if (NonBreakingSpaceTextComponent* me = self.get()) me->OnTextChange();
    });
}

void NonBreakingSpaceTextComponent::OnTextChange() {
  Text* label = text.get();
  if (!label) return;
  const std::string& s = label->text();
  // Also ends the recursion: if set_text triggers the callback again, the second pass finds no
  // space and stops here.
  if (s.find(' ') == std::string::npos) return;
  std::string out;
  out.reserve(s.size() + 8);
  for (char c : s) {
    if (c == ' ') out += no_breaking_space;
    else out += c;
  }
  label->set_text(out);
}

void Empty4Raycast::OnPopulateMesh(VertexHelper& vh) { vh.Clear(); }

}  // namespace hestrel
