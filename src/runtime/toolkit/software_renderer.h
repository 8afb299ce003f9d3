#pragma once

#include <memory>
#include <string>

#include "runtime/core/math.h"
#include "runtime/toolkit/vertex_helper.h"

namespace hestrel {

class Canvas;
class Texture2D;

// Draws the interface into an RGBA picture (rows from the top), the way a
// phone's screen would show it: each canvas in draw order, each graphic's
// mesh in hierarchy order, textures sampled at the nearest texel, tinted by
// the vertex colour and the canvas renderer's colour and alpha, and blended
// over what is below (source alpha). Meshes are rebuilt first where dirty.
class SoftwareRenderer {
 public:
  // A new picture of the screen's size filled with `background`, with every
  // enabled canvas of the current world drawn on it.
  static std::shared_ptr<Texture2D> RenderScreen(Color background = Color::black());
  static std::shared_ptr<Texture2D> RenderScreen(int width, int height, Color background = Color::black());
  // Draws one canvas (not the nested ones that sort on their own).
  static void DrawCanvas(Canvas& canvas, Texture2D& target);
  // Draws triangles whose positions are already screen pixels (y up).
  static void DrawTriangles(const UIMesh& mesh, const Texture2D* texture, Color tint, Texture2D& target);

  // Writes the picture as a PNG file; false (with a log line) on failure.
  static bool WritePng(const Texture2D& picture, const std::string& path);
  // The PNG file's bytes.
  static std::vector<std::uint8_t> EncodePng(const Texture2D& picture);
};

}  // namespace hestrel
