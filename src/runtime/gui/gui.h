#pragma once

// The immediate-mode debug GUI, headless: what OnGUI draws is recorded for
// the frame, and a button answers true when a click on it was queued (by a
// test or the tool). Main thread only.

#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/math.h"

namespace hestrel {

struct GuiDraw {
  enum class Kind { Texture, Label, Button };
  Kind kind;
  Rect rect;
  std::string text;        // label and button text
  Vector2 textureSize;     // texture draws
  Color color;             // GUI::color at the call
};

class GUI {
 public:
  // Tint of everything drawn after it is set.
  static Color color;

  // Draws a texture of the given size stretched over `rect`.
  static void DrawTexture(const Rect& rect, Vector2 textureSize);
  static void Label(const Rect& rect, std::string_view text);
  // True when a click on a button with this text was queued.
  static bool Button(const Rect& rect, std::string_view text);

  // What was drawn since the last BeginFrame.
  static const std::vector<GuiDraw>& draws();
  // Forgets the previous frame's draws (the frame pump's GUI pass).
  static void BeginFrame();
  // The next Button with this text answers true, once.
  static void QueueClick(std::string text);
  // Forgets draws, clicks and the colour; for tests.
  static void Reset();
};

}  // namespace hestrel
