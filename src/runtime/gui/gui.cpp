/*
 * Records GUI calls in one process-wide list and answers buttons from another list of queued
 * clicks. BeginFrame clears the draws but keeps the clicks, so a click waits until a Button with
 * its text is drawn.
 */
#include "runtime/gui/gui.h"

#include <algorithm>

namespace hestrel {
namespace {

std::vector<GuiDraw>& Draws() {
  static std::vector<GuiDraw> draws;
  return draws;
}

std::vector<std::string>& Clicks() {
  static std::vector<std::string> clicks;
  return clicks;
}

}  // namespace

Color GUI::color = Color::white();

void GUI::DrawTexture(const Rect& rect, Vector2 textureSize) {
  Draws().push_back({GuiDraw::Kind::Texture, rect, {}, textureSize, color});
}

void GUI::Label(const Rect& rect, std::string_view text) {
  Draws().push_back({GuiDraw::Kind::Label, rect, std::string(text), {}, color});
}

bool GUI::Button(const Rect& rect, std::string_view text) {
  Draws().push_back({GuiDraw::Kind::Button, rect, std::string(text), {}, color});
  auto& clicks = Clicks();
  // One matching click is used up per call: two queued clicks on "OK" answer true to two Button
  // calls, and a third gets false.
  auto it = std::find(clicks.begin(), clicks.end(), text);
  if (it == clicks.end()) return false;
  clicks.erase(it);
  return true;
}

const std::vector<GuiDraw>& GUI::draws() { return Draws(); }

void GUI::BeginFrame() { Draws().clear(); }

void GUI::QueueClick(std::string text) { Clicks().push_back(std::move(text)); }

void GUI::Reset() {
  Draws().clear();
  Clicks().clear();
  color = Color::white();
}

}  // namespace hestrel
